#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace glowmere::runner {

// One value of the runner's method channel: null, a flag, a 64-bit integer, a text, a list or a map
// from texts to values that keeps the order in which its entries were added (the order a caller
// wrote the keys in is part of what it sends).
class ChannelValue {
 public:
  using List = std::vector<ChannelValue>;
  using Map = std::vector<std::pair<std::string, ChannelValue>>;

  ChannelValue() = default;
  ChannelValue(std::nullptr_t) {}
  ChannelValue(bool value) : value_(value) {}
  ChannelValue(std::int64_t value) : value_(value) {}
  ChannelValue(int value) : value_(static_cast<std::int64_t>(value)) {}
  ChannelValue(std::string value) : value_(std::move(value)) {}
  ChannelValue(const char* value) : value_(std::string(value)) {}
  ChannelValue(List value) : value_(std::move(value)) {}
  ChannelValue(Map value) : value_(std::move(value)) {}

  bool isNull() const noexcept { return std::holds_alternative<std::monostate>(value_); }
  // The content of that kind, or nullptr for a value of another kind.
  const bool* asBool() const noexcept { return std::get_if<bool>(&value_); }
  const std::int64_t* asInteger() const noexcept { return std::get_if<std::int64_t>(&value_); }
  const std::string* asString() const noexcept { return std::get_if<std::string>(&value_); }
  const List* asList() const noexcept { return std::get_if<List>(&value_); }
  const Map* asMap() const noexcept { return std::get_if<Map>(&value_); }

  // The entry `key` of a map value; nullptr when absent or when this is no map.
  const ChannelValue* find(std::string_view key) const noexcept;

  bool operator==(const ChannelValue& other) const = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, std::string, List, Map> value_;
};

}  // namespace glowmere::runner
