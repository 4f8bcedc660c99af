/*
 * Builds and reads tagged JSON values. Each Make function starts from a default null value and
 * sets the kind together with the one member that belongs to it, so the two agree. Each As
 * function tests the kind before it hands that member out. The string, array and object accessors
 * return references into the value, which must therefore outlive them.
 */
#include "core/json_value.h"

#include <utility>

#include "core/json_error.h"

namespace hoistwarden {

JsonValue MakeJsonBool(bool value) {
  JsonValue result;
  result.kind_ = JsonValueKind::kBool;
  result.boolean_ = value;
  return result;
}

JsonValue MakeJsonInteger(std::int64_t value) {
  JsonValue result;
  result.kind_ = JsonValueKind::kInteger;
  result.integer_ = value;
  return result;
}

JsonValue MakeJsonString(std::string value) {
  JsonValue result;
  result.kind_ = JsonValueKind::kString;
  result.string_ = std::move(value);
  return result;
}

JsonValue MakeJsonArray(JsonArray items) {
  JsonValue result;
  result.kind_ = JsonValueKind::kArray;
  result.array_ = std::move(items);
  return result;
}

JsonValue MakeJsonObject(JsonObject members) {
  JsonValue result;
  result.kind_ = JsonValueKind::kObject;
  result.object_ = std::move(members);
  return result;
}

const JsonObject& AsJsonObject(const JsonValue& value) {
  if (value.kind_ != JsonValueKind::kObject) throw JsonError(json_message::kExpectedObject);
  return value.object_;
}

const JsonArray& AsJsonArray(const JsonValue& value) {
  if (value.kind_ != JsonValueKind::kArray) throw JsonError(json_message::kExpectedArray);
  return value.array_;
}

const std::string& AsJsonString(const JsonValue& value) {
  if (value.kind_ != JsonValueKind::kString) throw JsonError(json_message::kExpectedString);
  return value.string_;
}

std::int64_t AsJsonInteger(const JsonValue& value) {
  if (value.kind_ != JsonValueKind::kInteger) throw JsonError(json_message::kExpectedInteger);
  return value.integer_;
}

bool AsJsonBool(const JsonValue& value) {
  if (value.kind_ != JsonValueKind::kBool) throw JsonError(json_message::kExpectedBool);
  return value.boolean_;
}

// Leaves the kind test to FindJsonMember: a value that is not an object fails with the
// expected-object error, and only an object without the key gives the missing-key one.
const JsonValue& RequireJsonMember(const JsonValue& value, std::string_view key) {
  const JsonValue* member = FindJsonMember(value, key);
  if (member == nullptr) throw JsonError(std::string(json_message::kMissingKeyPrefix).append(key));
  return *member;
}

const JsonValue* FindJsonMember(const JsonValue& value, std::string_view key) {
  const JsonObject& object = AsJsonObject(value);
  const auto found = object.find(key);
  // The pointer refers to the entry in the value's own map, so it is good only while that value
  // lives and keeps the member.
  return found == object.end() ? nullptr : &found->second;
}

}  // namespace hoistwarden
