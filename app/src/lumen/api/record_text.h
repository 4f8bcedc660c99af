#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Text forms and hashes shared by the engine records: "Name(field: value, ...)" for records,
// "Union.variant(...)" for union variants, "Enum.value" for enum values, "[a, b]" for lists and
// "{key: value}" for maps.
namespace glowmere::engine::text {

// A real as the records print it: always with a point or an exponent ("1.0", "0.25", "NaN").
QString real(double value);
QString integer(std::int64_t value);
QString boolean(bool value);
// An optional value, "null" when absent.
template <typename T, typename Format>
QString optional(const std::optional<T>& value, Format format) {
  return value ? format(*value) : QStringLiteral("null");
}

// "Name(first: a, second: b)"; the fields are "name: value" pairs already formatted.
QString record(const QString& name, const QStringList& fields);
QString field(const QString& name, const QString& value);

template <typename T, typename Format>
QString list(const std::vector<T>& elements, Format format) {
  QStringList parts;
  for (const T& element : elements) {
    parts << format(element);
  }
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <typename Entries, typename Format>
QString map(const Entries& entries, Format format) {
  QStringList parts;
  for (const auto& [key, value] : entries) {
    parts << key + QStringLiteral(": ") + format(value);
  }
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace glowmere::engine::text

namespace glowmere::engine::hashing {

inline std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <typename T>
std::size_t of(const T& value) {
  return std::hash<T>()(value);
}

std::size_t ofText(const QString& value);

}  // namespace glowmere::engine::hashing

namespace glowmere::engine::hashing {

// Reals of full-value records match when they compare equal or hold the same bits, so a field
// holding a NaN matches the same NaN.
bool sameReal(double a, double b);

}  // namespace glowmere::engine::hashing
