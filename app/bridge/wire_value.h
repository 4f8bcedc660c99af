#pragma once

#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace glowmere::engine {

// A typed list of numbers, copied out of a message object.
using TypedList = std::variant<std::vector<std::int8_t>, std::vector<std::uint8_t>, std::vector<std::int16_t>,
                               std::vector<std::uint16_t>, std::vector<std::int32_t>,
                               std::vector<std::uint32_t>, std::vector<std::int64_t>,
                               std::vector<std::uint64_t>, std::vector<float>, std::vector<double>>;

struct WireValue;
using WireList = std::vector<WireValue>;

// One plain value of a reply payload: nothing, a truth value, an integer, a real, a text, a list
// or a typed list. Replies and stream items reach the decoders in this form.
struct WireValue {
  using Data = std::variant<std::monostate, bool, std::int64_t, double, QString, WireList, TypedList>;
  Data data;

  bool isNull() const { return std::holds_alternative<std::monostate>(data); }
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&data);
  }
};

// The kind's name, as type failures quote it.
QString kindName(const WireValue& value);

// The text form of a value: lists as "[a, b]", texts as they are, nothing as "null".
QString textForm(const WireValue& value);

}  // namespace glowmere::engine
