#pragma once

#include <string>
#include <string_view>

#include "core/json_value.h"

namespace hoistwarden {

// Typed member readers of the descriptor and its install section. Each takes an object value (any
// other kind fails with "Expected JSON object.") and a key, and raises JsonError.

// The string as written; an empty one fails with "Empty JSON string: <key>".
std::string RequireNonEmptyJsonString(const JsonValue& object, std::string_view key);
// The string trimmed of white space; empty after trimming fails with "Empty JSON string: <key>".
std::string RequireTrimmedJsonString(const JsonValue& object, std::string_view key);
// The string, or the empty string / the fallback when the key is absent.
std::string FindJsonStringOrEmpty(const JsonValue& object, std::string_view key);
std::string FindJsonStringOr(const JsonValue& object, std::string_view key, std::string_view fallback);
// The boolean, or the fallback when the key is absent.
bool FindJsonBoolOr(const JsonValue& object, std::string_view key, bool fallback);
// An array of strings (items of any other kind fail with "Unsupported string-list entry."), or an
// empty array when the key is absent.
JsonArray FindJsonStringList(const JsonValue& object, std::string_view key);

// The error "Empty JSON string: <key>".
[[noreturn]] void ThrowEmptyJsonString(std::string_view key);

}  // namespace hoistwarden
