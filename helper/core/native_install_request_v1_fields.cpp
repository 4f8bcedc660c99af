/*
 * Reads single values out of a parsed JSON tree and hands them back as checked strings, integers
 * or objects, throwing a protocol error at the first broken rule. An object goes through
 * ReadObjectField, which settles its key set; its members are then fetched with CheckedMember and
 * passed to the reader for their type. Each reader tests the JSON kind before the content, so a
 * wrong kind is reported ahead of a bad value. Nothing is kept between calls.
 */
#include "core/native_install_request_v1_fields.h"

#include <algorithm>
#include <optional>

#include "core/native_install_request_v1_error.h"
#include "core/text_validators.h"

namespace hoistwarden::core {
namespace {

constexpr std::size_t kMinIdentifierBytes = 3;
constexpr std::size_t kMaxIdentifierBytes = 128;

// Bytes from 0x80 up fail both ranges whether char is signed or not, so non-ASCII text never
// passes as an identifier.
bool IsIdentifierEdgeByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsIdentifierByte(char c) {
  return IsIdentifierEdgeByte(c) || c == '.' || c == '_' || c == '-';
}

bool IsBlankByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool Contains(std::initializer_list<std::string_view> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Zero code points is a valid count: the test is on the optional, not on the number inside it.
std::size_t ValidateUtf8(std::string_view text) {
  const std::optional<std::size_t> codePoints = CountStrictUtf8CodePoints(text);
  if (!codePoints) ThrowNativeInstallProtocolError(protocol_code::kInvalidJson);
  return *codePoints;
}

std::string JoinFieldPath(std::string_view parent, std::string_view child) {
  if (parent.empty()) return std::string(child);
  return std::string(parent).append(".").append(child);
}

// Missing keys are looked for first, so a misspelt required key shows up as missing: "clas" for
// "class" under "target" gives "missingField:target.class".
void RequireExactJsonKeys(const JsonObject& object, std::initializer_list<std::string_view> required,
                          std::initializer_list<std::string_view> optional, std::string_view path) {
  for (const std::string_view key : required) {
    if (object.find(key) == object.end()) {
      ThrowNativeInstallProtocolError(protocol_code::kMissingFieldPrefix, JoinFieldPath(path, key));
    }
  }
  // The map iterates in byte order of the keys, so the lowest unknown key is reported.
  for (const auto& [key, value] : object) {
    if (!Contains(required, key) && !Contains(optional, key)) {
      ThrowNativeInstallProtocolError(protocol_code::kUnknownFieldPrefix, JoinFieldPath(path, key));
    }
  }
}

// The returned reference points into `value`, which must outlive it.
const JsonObject& ReadObjectField(const JsonValue& value, std::string_view path,
                                  std::initializer_list<std::string_view> required,
                                  std::initializer_list<std::string_view> optional) {
  if (value.kind() != JsonValueKind::kObject) {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidTypePrefix, path);
  }
  const JsonObject& object = AsJsonObject(value);
  RequireExactJsonKeys(object, required, optional, path);
  return object;
}

const std::string& ReadStringField(const JsonValue& value, std::string_view path) {
  if (value.kind() != JsonValueKind::kString) {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidTypePrefix, path);
  }
  return AsJsonString(value);
}

std::string ReadTextField(const JsonValue& value, std::string_view path, std::size_t maxCodePoints) {
  const std::string& text = ReadStringField(value, path);
  const std::size_t code_points = ValidateUtf8(text);
  // The limit counts code points, so a two-byte "é" uses up one. An empty text would also meet the
  // blank test, since all_of is true for an empty range.
  if (code_points < 1 || code_points > maxCodePoints || std::all_of(text.begin(), text.end(), IsBlankByte)) {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidStringPrefix, path);
  }
  return text;
}

std::string ReadIdentifierField(const JsonValue& value, std::string_view path, std::string_view code) {
  const std::string& text = ReadStringField(value, path);
  // The length test has to come first, because front() and back() are undefined on an empty
  // string. "a.b" passes, "ab" is too short and "ab-" fails on its last byte.
  if (text.size() < kMinIdentifierBytes || text.size() > kMaxIdentifierBytes ||
      !IsIdentifierEdgeByte(text.front()) || !IsIdentifierEdgeByte(text.back()) ||
      !std::all_of(text.begin(), text.end(), IsIdentifierByte)) {
    ThrowNativeInstallProtocolError(code);
  }
  return text;
}

std::string ReadDigestField(const JsonValue& value, std::string_view path, std::string_view code) {
  const std::string& text = ReadStringField(value, path);
  if (!IsLowerHexSha256(text)) {
    if (code.empty()) ThrowNativeInstallProtocolError(protocol_code::kInvalidSha256Prefix, path);
    ThrowNativeInstallProtocolError(code);
  }
  return text;
}

std::int64_t ReadIntegerField(const JsonValue& value, std::string_view path, std::int64_t min,
                              std::int64_t max) {
  // Both bounds are inclusive, and the kind test shields AsJsonInteger from other kinds.
  if (value.kind() != JsonValueKind::kInteger || AsJsonInteger(value) < min || AsJsonInteger(value) > max) {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidIntegerPrefix, path);
  }
  return AsJsonInteger(value);
}

const JsonValue& CheckedMember(const JsonObject& object, std::string_view key) {
  // There is no test for an absent key, and dereferencing end() is undefined. Look up an optional
  // key before asking for it here.
  return object.find(key)->second;
}

}  // namespace hoistwarden::core
