#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace lumen {

// A reply value as the engine builds it: nothing, a truth value, an integer, a real, a text, a
// list or a typed list of 32-bit integers, 32-bit reals or unsigned 64-bit integers. The library turns it
// into message objects only when it is posted or returned.
class Message {
 public:
  static Message null() { return Message(std::in_place, std::monostate{}); }
  static Message boolean(bool value) { return Message(std::in_place, value); }
  static Message integer(std::int64_t value) { return Message(std::in_place, value); }
  static Message real(double value) { return Message(std::in_place, value); }
  static Message text(std::string value) { return Message(std::in_place, std::move(value)); }
  static Message list(std::vector<Message> elements) { return Message(std::in_place, std::move(elements)); }
  static Message int32List(std::vector<std::int32_t> values) {
    return Message(std::in_place, std::move(values));
  }
  static Message float32List(std::vector<float> values) { return Message(std::in_place, std::move(values)); }
  static Message uint64List(std::vector<std::uint64_t> values) {
    return Message(std::in_place, std::move(values));
  }

  using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<Message>,
                             std::vector<std::int32_t>, std::vector<float>, std::vector<std::uint64_t>>;
  const Value& value() const { return value_; }

 private:
  template <typename T>
  Message(std::in_place_t /*tag*/, T&& value)
      : value_(std::in_place_type<std::decay_t<T>>, std::forward<T>(value)) {}
  Value value_;
};

// A list of the messages `convert` builds from each element of `elements`, in their order.
template <typename Range, typename Convert>
Message listOf(const Range& elements, Convert convert) {
  std::vector<Message> messages;
  messages.reserve(std::size(elements));
  for (const auto& element : elements) {
    messages.push_back(convert(element));
  }
  return Message::list(std::move(messages));
}

// Reply messages of the four action codes: [code, payload].
Message successReply(Message payload);
Message errorReply(std::string message);
Message streamEndReply();
Message panicReply(std::string message);

}  // namespace lumen
