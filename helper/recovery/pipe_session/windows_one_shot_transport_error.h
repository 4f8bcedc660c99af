#pragma once

#include <string_view>

#include "core/helper_outcome_table.h"
#include "core/message_error.h"

namespace hoistwarden::recovery {

// The error of the one-shot pipe channel and its transfers: one English message of
// `core::one_shot_transport_message`.
using WindowsOneShotTransportError = core::MessageError<struct WindowsOneShotTransportErrorTag>;

}  // namespace hoistwarden::recovery
