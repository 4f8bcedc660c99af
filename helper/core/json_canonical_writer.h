#pragma once

#include <string>
#include <string_view>

#include "core/json_value.h"

namespace hoistwarden {

// The canonical text of a value: no white space, object members in ascending byte order of their
// keys, integers in plain decimal, strings with the fixed escape set (\b \t \n \f \r \" \\ and \u00xx
// in lower-case hex for the other bytes below 20 hex) and every other byte raw. No trailing newline.
// Record readers refuse a text unless it equals SerializeCanonicalJson(ParseJson(text)) byte for byte.
std::string SerializeCanonicalJson(const JsonValue& value);

// Whether `text` is byte for byte SerializeCanonicalJson(value), compared as the bytes are made
// instead of building them.
bool IsCanonicalJsonOf(const JsonValue& value, std::string_view text);

}  // namespace hoistwarden
