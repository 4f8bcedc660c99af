/*
 * Text forms, equality and hashing for reals, optional values and lists, with hashes that follow
 * the equality.
 */
#include "bridge/api/record_helpers.h"

#include <QHashFunctions>

#include <bit>

namespace glowmere::engine {

QString optionalRealText(const std::optional<double>& value) {
  return value ? realText(*value) : QStringLiteral("null");
}

QString boolText(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString bracketed(const QStringList& items) {
  return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool realEquals(double left, double right) {
  // The bit comparison is what lets a NaN equal itself, since == is false for it.
  return left == right || std::bit_cast<std::uint64_t>(left) == std::bit_cast<std::uint64_t>(right);
}

std::size_t realHash(double value, std::size_t seed) {
  // 0.0 and -0.0 are equal, so they hash alike; every other value hashes by its bits.
  const std::uint64_t bits = value == 0.0 ? 0 : std::bit_cast<std::uint64_t>(value);
  return ::qHash(bits, seed);
}

std::size_t optionalRealHash(const std::optional<double>& value, std::size_t seed) {
  // Presence goes into the seed: an absent value and 0.0 would otherwise both hash 0 with the same
  // seed.
  return value ? realHash(*value, ::qHash(1, seed)) : ::qHash(0, seed);
}

}  // namespace glowmere::engine
