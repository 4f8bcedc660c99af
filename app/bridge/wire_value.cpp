/*
 * Writes a WireValue as text: one function names its kind, the other gives its content. Both visit
 * the variant, so their lambdas have to follow the alternatives of WireValue::Data.
 */
#include "bridge/wire_value.h"

#include <QLocale>
#include <QStringList>

#include "bridge/overloaded.h"

namespace glowmere::engine {

namespace {

// A whole number gets no decimal part here: 2.0 gives 2, where realText gives 2.0.
QString numberText(double value) {
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

// Typed lists share one name whatever their element type.
QString kindName(const WireValue& value) {
  return std::visit(Overloaded{
                        [](std::monostate) { return QStringLiteral("Null"); },
                        [](bool) { return QStringLiteral("bool"); },
                        [](std::int64_t) { return QStringLiteral("int"); },
                        [](double) { return QStringLiteral("double"); },
                        [](const QString&) { return QStringLiteral("String"); },
                        [](const WireList&) { return QStringLiteral("List"); },
                        [](const TypedList&) { return QStringLiteral("TypedData"); },
                    },
                    value.data);
}

QString textForm(const WireValue& value) {
  return std::visit(Overloaded{
                        [](std::monostate) { return QStringLiteral("null"); },
                        [](bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); },
                        [](std::int64_t number) { return QString::number(number); },
                        [](double number) { return numberText(number); },
                        [](const QString& text) { return text; },
                        [](const WireList& list) {
                          QStringList parts;
                          for (const WireValue& element : list) {
                            // Nested lists recurse: a list of 1 and a list of 2 and nothing gives
                            // [1, [2, null]]. An empty list gives [].
                            parts << textForm(element);
                          }
                          return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
                        },
                        [](const TypedList& typed) {
                          QStringList parts;
                          std::visit(
                              [&parts](const auto& numbers) {
                                // Taken by value so that decltype(number) is the plain element
                                // type; for a reference is_floating_point_v is false, and reals
                                // would go to the integer branch.
                                for (auto number : numbers) {
                                  if constexpr (std::is_floating_point_v<decltype(number)>) {
                                    // A float widens to double first and shows the digits of that
                                    // double: 0.1F prints as 0.10000000149011612.
                                    parts << numberText(number);
                                  } else {
                                    // Elements of 8 bits promote to int here and print as numbers,
                                    // not as characters.
                                    parts << QString::number(number);
                                  }
                                }
                              },
                              typed);
                          return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
                        },
                    },
                    value.data);
}

}  // namespace glowmere::engine
