#pragma once

#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lumen_wire.h"

namespace lumen {

// A reply value as the engine builds it: nothing, a truth value, an integer, a real, a text, a
// list or a typed list of 32-bit integers, 32-bit reals or unsigned 64-bit integers. It becomes message
// objects only when it is posted or returned (CObjectTree).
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

// The message objects of one message. It owns every node, array and text; the root stays valid
// for the tree's lifetime.
class CObjectTree {
 public:
  explicit CObjectTree(const Message& message);
  CObjectTree(const CObjectTree&) = delete;
  CObjectTree& operator=(const CObjectTree&) = delete;

  lumen_cobject* root() { return root_; }

 private:
  lumen_cobject* build(const Message& message);

  std::deque<lumen_cobject> nodes_;
  std::deque<std::vector<lumen_cobject*>> arrays_;
  std::deque<std::string> texts_;
  std::deque<std::vector<std::int32_t>> int32_lists_;
  std::deque<std::vector<float>> float32_lists_;
  std::deque<std::vector<std::uint64_t>> uint64_lists_;
  lumen_cobject* root_;
};

// Reply objects of synchronous entry points: created here, freed through
// qxb_free_wire_sync_lumen2qxh_dco.
lumen_cobject* newSyncReply(const Message& message);
void freeSyncReply(lumen_cobject* reply);

}  // namespace lumen
