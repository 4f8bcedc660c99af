/*
 * Formats, compares and hashes reals and optionals for the engine records. Equality and hash
 * belong together: values that realEquals accepts must get the same result from realHash.
 */
#include "src/lumen/api/record_text.h"

#include <QHashFunctions>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>

namespace glowmere::engine {

QString realText(double value) {
  if (std::isnan(value)) {
    return QStringLiteral("NaN");
  }
  if (std::isinf(value)) {
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  }
  // The shortest text that reads back as the same double fits easily in 32 characters. 1.0 comes
  // out as "1" and gains ".0"; 0.25 stays as it is, and 100000.0 gives "1e+05", which the exponent
  // check leaves alone.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
    text += QStringLiteral(".0");
  }
  return text;
}

QString optionalRealText(const std::optional<double>& value) {
  return value ? realText(*value) : QStringLiteral("null");
}

QString boolText(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString bracketed(const QStringList& items) {
  return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The bit comparison lets a NaN match an identical NaN, which == never does.
bool realEquals(double left, double right) {
  return left == right || std::bit_cast<std::uint64_t>(left) == std::bit_cast<std::uint64_t>(right);
}

std::size_t realHash(double value, std::size_t seed) {
  // 0.0 and -0.0 are equal, so they hash alike; every other value hashes by its bits.
  const std::uint64_t bits = value == 0.0 ? 0 : std::bit_cast<std::uint64_t>(value);
  return qHash(bits, seed);
}

// Presence is hashed first, so an absent value and a present 0.0 take different paths.
std::size_t optionalRealHash(const std::optional<double>& value, std::size_t seed) {
  return value ? realHash(*value, qHash(1, seed)) : qHash(0, seed);
}

}  // namespace glowmere::engine
