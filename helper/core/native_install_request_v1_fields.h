#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/json_value.h"

namespace hoistwarden::core {

// The field rules of the install request. Each reads the value found at the dotted `path` and
// refuses with NativeInstallProtocolError; the first rule that fails decides the code.

// Strict UTF-8: the number of code points, or "invalidJson" for any malformed, overlong, surrogate
// or out-of-range sequence.
std::size_t ValidateUtf8(std::string_view text);

// `child` alone under the root, else "parent.child".
std::string JoinFieldPath(std::string_view parent, std::string_view child);

// "missingField:" for the first absent required key in list order, then "unknownField:" for the
// first key in byte order that is neither required nor optional.
void RequireExactJsonKeys(const JsonObject& object, std::initializer_list<std::string_view> required,
                          std::initializer_list<std::string_view> optional, std::string_view path);

// A JSON object with exactly the given keys; "invalidType:" for another kind.
const JsonObject& ReadObjectField(const JsonValue& value, std::string_view path,
                                  std::initializer_list<std::string_view> required,
                                  std::initializer_list<std::string_view> optional = {});

// A JSON string; "invalidType:" for another kind.
const std::string& ReadStringField(const JsonValue& value, std::string_view path);

// A string of 1 to `maxCodePoints` code points with at least one byte that is not a space, tab,
// line feed or carriage return; "invalidString:" otherwise. Stored untrimmed.
std::string ReadTextField(const JsonValue& value, std::string_view path, std::size_t maxCodePoints);

// 3 to 128 bytes of a-z, 0-9, '.', '_' and '-', starting and ending with a-z or 0-9; `code` otherwise.
std::string ReadIdentifierField(const JsonValue& value, std::string_view path, std::string_view code);

// 64 lower-case hex digits; `code`, or "invalidSha256:" and the path when `code` is empty.
std::string ReadDigestField(const JsonValue& value, std::string_view path, std::string_view code = {});

// A JSON integer from `min` to `max`; "invalidInteger:" for another kind or a value outside.
std::int64_t ReadIntegerField(const JsonValue& value, std::string_view path, std::int64_t min,
                              std::int64_t max);

// The member `key` of an object whose keys were already checked.
const JsonValue& CheckedMember(const JsonObject& object, std::string_view key);

}  // namespace hoistwarden::core
