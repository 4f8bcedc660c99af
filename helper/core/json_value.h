#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hoistwarden {

enum class JsonValueKind : std::int32_t {
  kNull = 0,
  kBool = 1,
  kInteger = 2,
  kString = 3,
  kArray = 4,
  kObject = 5
};

class JsonValue;

using JsonArray = std::vector<JsonValue>;
// Keys compare as unsigned bytes (std::char_traits<char> orders like unsigned char), a prefix first:
// the map's order is the canonical order of output. std::less<> also lets callers look up by
// string_view.
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

// One JSON value. Only the member of its kind is meaningful; the others stay empty. Copying is
// deep; moving takes the string, the items and the members and leaves the source with empty ones.
class JsonValue {
 public:
  JsonValue() = default;

  JsonValueKind kind() const noexcept { return kind_; }

  // Equal kinds and equal members of that kind, compared in depth.
  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  friend JsonValue MakeJsonBool(bool value);
  friend JsonValue MakeJsonInteger(std::int64_t value);
  friend JsonValue MakeJsonString(std::string value);
  friend JsonValue MakeJsonArray(JsonArray items);
  friend JsonValue MakeJsonObject(JsonObject members);
  friend const JsonObject& AsJsonObject(const JsonValue& value);
  friend const JsonArray& AsJsonArray(const JsonValue& value);
  friend const std::string& AsJsonString(const JsonValue& value);
  friend std::int64_t AsJsonInteger(const JsonValue& value);
  friend bool AsJsonBool(const JsonValue& value);

  JsonValueKind kind_ = JsonValueKind::kNull;
  bool boolean_ = false;
  std::int64_t integer_ = 0;
  std::string string_;
  JsonArray array_;
  JsonObject object_;
};

JsonValue MakeJsonBool(bool value);
JsonValue MakeJsonInteger(std::int64_t value);
JsonValue MakeJsonString(std::string value);
JsonValue MakeJsonArray(JsonArray items);
JsonValue MakeJsonObject(JsonObject members);

// Typed access: the member of the value's kind, or JsonError "Expected JSON <kind>." otherwise.
const JsonObject& AsJsonObject(const JsonValue& value);
const JsonArray& AsJsonArray(const JsonValue& value);
const std::string& AsJsonString(const JsonValue& value);
std::int64_t AsJsonInteger(const JsonValue& value);
bool AsJsonBool(const JsonValue& value);

// The member `key` of an object value; JsonError "Missing JSON key: <key>" when absent.
const JsonValue& RequireJsonMember(const JsonValue& value, std::string_view key);
// The member `key` of an object value, or nullptr when absent.
const JsonValue* FindJsonMember(const JsonValue& value, std::string_view key);

}  // namespace hoistwarden
