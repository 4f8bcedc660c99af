#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The small JSON reader of the simulation file: objects, arrays, texts, numbers, true, false and
// null, with the usual escapes. Lookups of a missing member or a value of another kind fail with
// SimulationError naming the member.
namespace lumen {

// The simulation file is not valid JSON or does not describe a simulation.
class SimulationError : public std::runtime_error {
 public:
  explicit SimulationError(const std::string& message) : std::runtime_error(message) {}
};

class JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

class JsonValue {
 public:
  using Data = std::variant<std::monostate, bool, double, std::string, JsonArray, JsonObject>;

  JsonValue() = default;
  explicit JsonValue(Data data) : data_(std::move(data)) {}

  static JsonValue parse(std::string_view text);

  bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
  bool isNumber() const { return std::holds_alternative<double>(data_); }
  bool has(std::string_view member) const;
  // The member of an object; a missing member reads as null.
  const JsonValue& operator[](std::string_view member) const;

  const JsonArray& array(std::string_view what) const;
  const std::string& text(std::string_view what) const;
  bool boolean(std::string_view what) const;
  double number(std::string_view what) const;
  // A whole number within [low, high].
  std::int64_t integer(std::string_view what, std::int64_t low, std::int64_t high) const;

 private:
  Data data_;
};

}  // namespace lumen
