/*
 * Writes the bounds and value of a real or integer parameter as text, and builds edited copies
 * from a field's text or a slider position. withMax and withMin parse the text, move a bound that
 * would cross the other one next to it, and then pull the value to the new bound if it lies
 * beyond. The parameter passed in is never modified. For other kinds the texts are empty, withMax
 * and withMin answer none, and withSliderValue answers the parameter unchanged.
 */
#include "editors/parameter_bounds.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace glowmere::ParameterBounds {

namespace {

using engine::EffectParameter;
using engine::EffectParameter_Float;
using engine::EffectParameter_Integer;

constexpr double kRealStep = 0.0001;
// Held in 64 bits so that a step past either limit can be computed and then refused by
// fitsInteger.
constexpr std::int64_t kIntegerMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntegerMax = std::numeric_limits<std::int32_t>::max();

bool fitsInteger(std::int64_t value) {
  return value >= kIntegerMin && value <= kIntegerMax;
}

std::optional<double> readReal(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> readInteger(const QString& text) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  // 2147483648 parses as a 64-bit number but is refused here, as are an empty text and 1.5.
  if (!ok || !fitsInteger(value)) return std::nullopt;
  return value;
}

}  // namespace

QString realBoundText(double value) {
  QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
  // The 'f' format has no exponent, so a text without a point is a whole number: 100 becomes
  // 100.0.
  return text.contains(QLatin1Char('.')) ? text : text + QStringLiteral(".0");
}

QString minText(const EffectParameter& parameter) {
  if (const auto* real = std::get_if<EffectParameter_Float>(&parameter.variant()))
    return realBoundText(real->min);
  if (const auto* integer = std::get_if<EffectParameter_Integer>(&parameter.variant())) {
    return QString::number(integer->min);
  }
  return {};
}

QString maxText(const EffectParameter& parameter) {
  if (const auto* real = std::get_if<EffectParameter_Float>(&parameter.variant()))
    return realBoundText(real->max);
  if (const auto* integer = std::get_if<EffectParameter_Integer>(&parameter.variant())) {
    return QString::number(integer->max);
  }
  return {};
}

QString valueText(const EffectParameter& parameter) {
  if (const auto* real = std::get_if<EffectParameter_Float>(&parameter.variant())) {
    // Rounded for display only: 0.004 shows as 0.00.
    return QString::number(real->value, 'f', 2);
  }
  if (const auto* integer = std::get_if<EffectParameter_Integer>(&parameter.variant())) {
    return QString::number(integer->value);
  }
  return {};
}

std::optional<EffectParameter> withMax(const EffectParameter& parameter, const QString& text) {
  if (const auto* real = std::get_if<EffectParameter_Float>(&parameter.variant())) {
    std::optional<double> max = readReal(text);
    if (!max) return std::nullopt;
    // A maximum equal to the minimum stays. With a minimum of 2, typing 1 gives 2.0001 and typing
    // 2 gives 2.
    if (*max < real->min) *max = real->min + kRealStep;
    return EffectParameter::float_(real->name, std::min(real->value, *max), real->min, *max);
  }
  if (const auto* integer = std::get_if<EffectParameter_Integer>(&parameter.variant())) {
    std::optional<std::int64_t> max = readInteger(text);
    if (!max) return std::nullopt;
    if (*max < integer->min) *max = integer->min + 1;
    // With a minimum of 2147483647 the raised maximum would be 2147483648, so the edit is refused.
    if (!fitsInteger(*max)) return std::nullopt;
    return EffectParameter::integer(integer->name, std::min(integer->value, *max), integer->min, *max);
  }
  return std::nullopt;
}

std::optional<EffectParameter> withMin(const EffectParameter& parameter, const QString& text) {
  if (const auto* real = std::get_if<EffectParameter_Float>(&parameter.variant())) {
    std::optional<double> min = readReal(text);
    if (!min) return std::nullopt;
    // Unlike in withMax, an equal bound moves too: with a maximum of 5, typing 5 gives 4.9999.
    if (*min >= real->max) *min = real->max - kRealStep;
    // So large a maximum absorbs the step: the next real below keeps the minimum under it.
    if (*min >= real->max) *min = std::nextafter(real->max, -std::numeric_limits<double>::infinity());
    // Below the lowest finite number there is only minus infinity, so such a maximum leaves no
    // room for a minimum.
    if (!std::isfinite(*min)) return std::nullopt;
    return EffectParameter::float_(real->name, std::max(real->value, *min), *min, real->max);
  }
  if (const auto* integer = std::get_if<EffectParameter_Integer>(&parameter.variant())) {
    std::optional<std::int64_t> min = readInteger(text);
    if (!min) return std::nullopt;
    if (*min >= integer->max) *min = integer->max - 1;
    // Likewise nothing fits below a maximum of -2147483648.
    if (!fitsInteger(*min)) return std::nullopt;
    return EffectParameter::integer(integer->name, std::max(integer->value, *min), *min, integer->max);
  }
  return std::nullopt;
}

EffectParameter withSliderValue(const EffectParameter& parameter, double position) {
  if (const auto* real = std::get_if<EffectParameter_Float>(&parameter.variant())) {
    return EffectParameter::float_(real->name, position, real->min, real->max);
  }
  if (const auto* integer = std::get_if<EffectParameter_Integer>(&parameter.variant())) {
    // 2.9 gives 2 and -2.9 gives -2. The position is not clamped here, so the slider's range has
    // to match the bounds.
    return EffectParameter::integer(integer->name, static_cast<std::int64_t>(std::trunc(position)),
                                    integer->min, integer->max);
  }
  return parameter;
}

}  // namespace glowmere::ParameterBounds
