#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden {

// The error of the helper's JSON layer: one English message. Callers translate it into their own
// error and code; the message never reaches the pipe.
using JsonError = core::MessageError<struct JsonErrorTag>;

// Every message the JSON layer raises, shared by the code and its tests. The two that end in ": " are
// followed by the key concerned.
namespace json_message {
inline constexpr std::string_view kTrailingData = "Unexpected trailing JSON data.";
inline constexpr std::string_view kUnexpectedEnd = "Unexpected end of JSON input.";
inline constexpr std::string_view kInvalidLiteral = "Invalid JSON literal.";
inline constexpr std::string_view kKeysMustBeStrings = "JSON object keys must be strings.";
inline constexpr std::string_view kExpectedColon = "Expected JSON token :.";
inline constexpr std::string_view kExpectedComma = "Expected JSON token ,.";
inline constexpr std::string_view kDuplicateKeyPrefix = "Duplicate JSON object key: ";
inline constexpr std::string_view kUnterminatedString = "Unterminated JSON string.";
inline constexpr std::string_view kUnescapedControlByte = "Unescaped control byte in JSON string.";
inline constexpr std::string_view kIncompleteEscape = "Incomplete JSON escape.";
inline constexpr std::string_view kUnsupportedEscape = "Unsupported JSON escape.";
inline constexpr std::string_view kIncompleteUnicodeEscape = "Incomplete JSON Unicode escape.";
inline constexpr std::string_view kInvalidUnicodeEscape = "Invalid JSON Unicode escape.";
inline constexpr std::string_view kInvalidSurrogatePair = "Invalid JSON Unicode surrogate pair.";
inline constexpr std::string_view kInvalidNumber = "Invalid JSON number.";
inline constexpr std::string_view kInvalidValue = "Invalid JSON value.";
inline constexpr std::string_view kIntegersOnly = "Runtime contract JSON requires integer numbers.";
inline constexpr std::string_view kIntegerOutOfRange = "JSON integer is out of range.";
inline constexpr std::string_view kNestingTooDeep = "JSON nesting is too deep.";
inline constexpr std::string_view kExpectedObject = "Expected JSON object.";
inline constexpr std::string_view kExpectedArray = "Expected JSON array.";
inline constexpr std::string_view kExpectedString = "Expected JSON string.";
inline constexpr std::string_view kExpectedInteger = "Expected JSON integer.";
inline constexpr std::string_view kExpectedBool = "Expected JSON boolean.";
inline constexpr std::string_view kMissingKeyPrefix = "Missing JSON key: ";
}  // namespace json_message

}  // namespace hoistwarden
