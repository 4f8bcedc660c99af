#pragma once

#include <initializer_list>
#include <string_view>

#include "core/json_value.h"

namespace hoistwarden::transactions {

// The value must be an object (else the accessor's JsonError) whose member keys are exactly the
// given distinct keys; otherwise "journal has unknown or missing fields" (invalid).
void RequireExactJournalKeys(const JsonValue& value, std::initializer_list<std::string_view> keys);

}  // namespace hoistwarden::transactions
