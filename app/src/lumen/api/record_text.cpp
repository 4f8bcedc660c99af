#include "src/lumen/api/record_text.h"

#include <QHash>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace glowmere::engine::text {

QString real(double value) {
  if (std::isnan(value)) {
    return QStringLiteral("NaN");
  }
  if (std::isinf(value)) {
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  }
  std::array<char, 32> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  QString written = QString::fromLatin1(digits.data(), static_cast<int>(result.ptr - digits.data()));
  if (!written.contains(QLatin1Char('.')) && !written.contains(QLatin1Char('e'))) {
    written += QStringLiteral(".0");
  }
  return written;
}

QString integer(std::int64_t value) {
  return QString::number(value);
}

QString boolean(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString record(const QString& name, const QStringList& fields) {
  return name + QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString field(const QString& name, const QString& value) {
  return name + QStringLiteral(": ") + value;
}

}  // namespace glowmere::engine::text

namespace glowmere::engine::hashing {

std::size_t ofText(const QString& value) {
  return qHash(value);
}

}  // namespace glowmere::engine::hashing

namespace glowmere::engine::hashing {

bool sameReal(double a, double b) {
  return a == b || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace glowmere::engine::hashing
