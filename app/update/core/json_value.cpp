/*
 * Implements the named factories of JsonValue, the key order of its objects and the type names
 * used in messages. A factory starts from a null value and assigns the variant, whose active
 * alternative is the type. Arrays and objects are moved into shared constant storage, so copying a
 * value shares its content instead of cloning the tree.
 */
#include "update/core/json_value.h"

#include <algorithm>
#include <utility>

namespace glowmere::update {

// Compares code units, not code points: U+1F600 begins with the unit D83D and so sorts before
// U+FF5E. A key that is a prefix of another comes first.
bool Utf16KeyLess::operator()(QStringView left, QStringView right) const noexcept {
  return std::lexicographical_compare(left.utf16(), left.utf16() + left.size(), right.utf16(),
                                      right.utf16() + right.size());
}

JsonValue JsonValue::boolean(bool value) {
  JsonValue result;
  result.value_ = value;
  return result;
}

JsonValue JsonValue::integer(std::int64_t value) {
  JsonValue result;
  result.value_ = value;
  return result;
}

JsonValue JsonValue::number(QString text) {
  JsonValue result;
  // The wrapper gives number text its own variant alternative; a bare QString would make it a
  // string.
  result.value_ = NumberText{std::move(text)};
  return result;
}

JsonValue JsonValue::string(QString value) {
  JsonValue result;
  result.value_ = std::move(value);
  return result;
}

JsonValue JsonValue::array(Array items) {
  JsonValue result;
  result.value_ = std::make_shared<const Array>(std::move(items));
  return result;
}

JsonValue JsonValue::object(Object members) {
  JsonValue result;
  result.value_ = std::make_shared<const Object>(std::move(members));
  return result;
}

QString JsonValue::describeType(Type type) {
  switch (type) {
    case Type::Null:
      return QStringLiteral("null");
    case Type::Bool:
      return QStringLiteral("a boolean");
    case Type::Integer:
      return QStringLiteral("an integer");
    case Type::Number:
      return QStringLiteral("a number that is not an integer");
    case Type::String:
      return QStringLiteral("a string");
    case Type::Array:
      return QStringLiteral("an array");
    case Type::Object:
      return QStringLiteral("an object");
  }
  return {};
}

}  // namespace glowmere::update
