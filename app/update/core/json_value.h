#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace glowmere::update {

// Orders object keys by their UTF-16 code units, the order of the sorted written form.
struct Utf16KeyLess {
  bool operator()(QStringView left, QStringView right) const noexcept;
  using is_transparent = void;
};

// An immutable JSON value as the update client reads and writes it. Integers are exact 64-bit
// values; any other number (a fraction, an exponent, or beyond 64 bits) is a `Number` kept with the
// text it was written as, so it is never mistaken for an integer.
class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Object = std::map<QString, JsonValue, Utf16KeyLess>;
  enum class Type { Null, Bool, Integer, Number, String, Array, Object };

  JsonValue() = default;
  static JsonValue boolean(bool value);
  static JsonValue integer(std::int64_t value);
  static JsonValue number(QString text);
  static JsonValue string(QString value);
  static JsonValue array(Array items);
  static JsonValue object(Object members);

  Type type() const noexcept { return static_cast<Type>(value_.index()); }
  bool isNull() const noexcept { return type() == Type::Null; }
  // Each accessor requires the matching type.
  bool toBool() const { return std::get<bool>(value_); }
  std::int64_t toInteger() const { return std::get<std::int64_t>(value_); }
  const QString& numberText() const { return std::get<NumberText>(value_).text; }
  const QString& toString() const { return std::get<QString>(value_); }
  const Array& toArray() const { return *std::get<std::shared_ptr<const Array>>(value_); }
  const Object& toObject() const { return *std::get<std::shared_ptr<const Object>>(value_); }

  // "a string", "an integer" ...: the type as error messages name it.
  static QString describeType(Type type);

 private:
  struct NumberText {
    QString text;
  };
  std::variant<std::monostate, bool, std::int64_t, NumberText, QString, std::shared_ptr<const Array>,
               std::shared_ptr<const Object>>
      value_;
};

}  // namespace glowmere::update
