#pragma once

#include <cstddef>
#include <string_view>

#include "core/json_value.h"

namespace hoistwarden {

// Deepest nesting of arrays and objects the reader accepts. Records nest a few levels; the bound keeps
// a hostile frame (1 MiB of "[") from exhausting the stack of the privileged helper.
inline constexpr std::size_t kMaxJsonNestingDepth = 64;

// Strict reader of one JSON value of any kind: integers only (signed 64-bit), no repeated keys, no raw
// control byte in a string, nothing but white space after the value. The text may hold any byte,
// the byte 0 included. Throws JsonError; keeps no partial value.
JsonValue ParseJson(std::string_view text);

}  // namespace hoistwarden
