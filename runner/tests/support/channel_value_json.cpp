/*
 * Converts channel values and method results to JSON and back, so that test programs can exchange
 * them. Nested lists and maps are converted by recursion in both directions. A result becomes an
 * object whose single member name tells which kind it is, and the reader looks for those names.
 */
#include "support/channel_value_json.h"

#include <variant>

namespace glowmere::runner::testing {

using hoistwarden::JsonArray;
using hoistwarden::JsonObject;
using hoistwarden::JsonValue;
using hoistwarden::JsonValueKind;

// Asks for one type after another, each accessor giving a pointer only on a match. A value that
// matches none becomes a default JsonValue.
JsonValue ToJson(const ChannelValue& value) {
  if (const bool* flag = value.asBool()) return hoistwarden::MakeJsonBool(*flag);
  if (const std::int64_t* number = value.asInteger()) return hoistwarden::MakeJsonInteger(*number);
  if (const std::string* text = value.asString()) return hoistwarden::MakeJsonString(*text);
  if (const ChannelValue::List* list = value.asList()) {
    JsonArray items;
    for (const ChannelValue& item : *list) items.push_back(ToJson(item));
    return hoistwarden::MakeJsonArray(std::move(items));
  }
  if (const ChannelValue::Map* map = value.asMap()) {
    JsonObject members;
    for (const auto& [key, item] : *map) members.emplace(key, ToJson(item));
    return hoistwarden::MakeJsonObject(std::move(members));
  }
  return JsonValue();
}

ChannelValue FromJson(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValueKind::kNull:
      return ChannelValue();
    case JsonValueKind::kBool:
      return ChannelValue(hoistwarden::AsJsonBool(value));
    case JsonValueKind::kInteger:
      return ChannelValue(hoistwarden::AsJsonInteger(value));
    case JsonValueKind::kString:
      return ChannelValue(hoistwarden::AsJsonString(value));
    case JsonValueKind::kArray: {
      ChannelValue::List list;
      for (const JsonValue& item : hoistwarden::AsJsonArray(value)) list.push_back(FromJson(item));
      return ChannelValue(std::move(list));
    }
    case JsonValueKind::kObject: {
      ChannelValue::Map map;
      // Entries are appended in the order in which the JSON object yields them, not the order the
      // channel map once had.
      for (const auto& [key, item] : hoistwarden::AsJsonObject(value)) map.emplace_back(key, FromJson(item));
      return ChannelValue(std::move(map));
    }
  }
  // Each case above returns, so this is reached only by a kind that none of them names.
  return ChannelValue();
}

JsonValue ResultToJson(const MethodResult& result) {
  if (const ChannelValue* value = std::get_if<ChannelValue>(&result)) {
    return hoistwarden::MakeJsonObject({{"value", ToJson(*value)}});
  }
  if (const PlatformError* error = std::get_if<PlatformError>(&result)) {
    return hoistwarden::MakeJsonObject(
        {{"error", hoistwarden::MakeJsonObject({
                       {"code", hoistwarden::MakeJsonString(error->code)},
                       {"message", hoistwarden::MakeJsonString(error->message)},
                       {"details", ToJson(error->details)},
                   })}});
  }
  return hoistwarden::MakeJsonObject({{"notImplemented", hoistwarden::MakeJsonBool(true)}});
}

// Tests whether a member is present, not what it holds: {"value": null} is a success with a null
// value. An object with neither "value" nor "error" becomes NotImplemented, and the
// "notImplemented" flag itself is not read.
MethodResult ResultFromJson(const JsonValue& value) {
  if (const JsonValue* item = hoistwarden::FindJsonMember(value, "value")) return FromJson(*item);
  if (const JsonValue* error = hoistwarden::FindJsonMember(value, "error")) {
    // All three members are required, so "details" must be there even when it is null.
    return PlatformError{hoistwarden::AsJsonString(hoistwarden::RequireJsonMember(*error, "code")),
                         hoistwarden::AsJsonString(hoistwarden::RequireJsonMember(*error, "message")),
                         FromJson(hoistwarden::RequireJsonMember(*error, "details"))};
  }
  return NotImplemented{};
}

}  // namespace glowmere::runner::testing
