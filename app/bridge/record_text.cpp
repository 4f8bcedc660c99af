/*
 * Builds the printed text of engine records from field texts the caller has already formatted;
 * reals have a formatter of their own.
 */
#include "bridge/record_text.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace glowmere::engine {

QString realText(double value) {
  if (std::isnan(value)) {
    return QStringLiteral("NaN");
  }
  if (std::isinf(value)) {
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  }
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  // An exponent also marks a real, so 1e+30 stays as it is, while 1280 has neither mark and
  // becomes 1280.0.
  const bool whole = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'));
  return whole ? text + QStringLiteral(".0") : text;
}

QString recordText(const QString& name, std::initializer_list<std::pair<const char*, QString>> fields) {
  QStringList parts;
  for (const auto& [field, value] : fields) {
    parts << QString::fromLatin1(field) + QStringLiteral(": ") + value;
  }
  return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace glowmere::engine
