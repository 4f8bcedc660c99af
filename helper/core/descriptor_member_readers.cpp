/*
 * Reads string, boolean and string-list members of a JSON object. Required strings must be present
 * and not empty. For optional members a null pointer from the lookup means absent and selects the
 * fallback; a present member still goes through its type conversion.
 */
#include "core/descriptor_member_readers.h"

#include "core/json_error.h"
#include "core/release_descriptor_messages.h"
#include "core/semantic_version.h"

namespace hoistwarden {

void ThrowEmptyJsonString(std::string_view key) {
  throw JsonError(std::string(descriptor_message::kEmptyStringPrefix) + std::string(key));
}

std::string RequireNonEmptyJsonString(const JsonValue& object, std::string_view key) {
  const std::string& text = AsJsonString(RequireJsonMember(object, key));
  if (text.empty()) {
    ThrowEmptyJsonString(key);
  }
  return text;
}

std::string RequireTrimmedJsonString(const JsonValue& object, std::string_view key) {
  // Text of white space alone counts as empty here, while RequireNonEmptyJsonString returns it
  // unchanged.
  const std::string_view trimmed = TrimAsciiWhitespace(AsJsonString(RequireJsonMember(object, key)));
  if (trimmed.empty()) {
    ThrowEmptyJsonString(key);
  }
  return std::string(trimmed);
}

std::string FindJsonStringOrEmpty(const JsonValue& object, std::string_view key) {
  // An absent member and a present empty string look the same to the caller.
  return FindJsonStringOr(object, key, {});
}

std::string FindJsonStringOr(const JsonValue& object, std::string_view key, std::string_view fallback) {
  const JsonValue* member = FindJsonMember(object, key);
  return member != nullptr ? AsJsonString(*member) : std::string(fallback);
}

bool FindJsonBoolOr(const JsonValue& object, std::string_view key, bool fallback) {
  const JsonValue* member = FindJsonMember(object, key);
  return member != nullptr ? AsJsonBool(*member) : fallback;
}

JsonArray FindJsonStringList(const JsonValue& object, std::string_view key) {
  const JsonValue* member = FindJsonMember(object, key);
  if (member == nullptr) {
    return {};
  }
  const JsonArray& items = AsJsonArray(*member);
  // One entry of another kind rejects the whole list, so callers can read each returned item as a
  // string.
  for (const JsonValue& item : items) {
    if (item.kind() != JsonValueKind::kString) {
      throw JsonError(descriptor_message::kStringListEntry);
    }
  }
  return items;
}

}  // namespace hoistwarden
