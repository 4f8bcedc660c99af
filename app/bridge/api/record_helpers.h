#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

// Pieces of the text forms and value semantics of engine records: lists in square brackets,
// absent values as "null", reals compared and hashed as the records compare them.
#include "bridge/record_text.h"

namespace glowmere::engine {

// V is one of the alternatives of the union's variant type.
template <typename V, typename Variant>
struct IsVariantOf : std::false_type {};
template <typename V, typename... Alternatives>
struct IsVariantOf<V, std::variant<Alternatives...>> : std::disjunction<std::is_same<V, Alternatives>...> {};
template <typename V, typename Variant>
concept VariantOf = IsVariantOf<V, Variant>::value;

QString optionalRealText(const std::optional<double>& value);
QString boolText(bool value);

// "[a, b, c]"
QString bracketed(const QStringList& items);

// Element by element text of a list, through the element's text form.
template <typename List, typename Text>
QString listText(const List& list, Text text) {
  QStringList items;
  for (const auto& element : list) {
    items.push_back(text(element));
  }
  return bracketed(items);
}

// A real compared as the records compare them: numerically equal (0.0 equals -0.0) or of
// identical bits (a NaN equals a NaN of the same bits).
bool realEquals(double left, double right);
// The hash that agrees with realEquals.
std::size_t realHash(double value, std::size_t seed);
std::size_t optionalRealHash(const std::optional<double>& value, std::size_t seed);

}  // namespace glowmere::engine
