#pragma once

#include <QString>

#include <optional>

#include "bridge/api/effect_parameter.h"

// The bounds of a numeric effect parameter as the bound fields edit them. A text that does not
// read as a finite number of the parameter's kind, or an integer outside 32 bits (only the low 32
// bits would reach the engine), changes nothing: the rules answer none.
namespace glowmere::ParameterBounds {

// A real bound: the shortest plain decimal that reads back as the same number, with ".0" after a
// whole one (0.0001, 100.0).
QString realBoundText(double value);
// The minimum and maximum of a real or integer parameter as their fields show them.
QString minText(const engine::EffectParameter& parameter);
QString maxText(const engine::EffectParameter& parameter);
// The value as shown beside the slider: two decimals for a real, plain decimal for an integer.
QString valueText(const engine::EffectParameter& parameter);

// The parameter with the maximum read from `text`: raised just above a minimum it is below, the
// value lowered to it.
std::optional<engine::EffectParameter> withMax(const engine::EffectParameter& parameter, const QString& text);
// The parameter with the minimum read from `text`: lowered just below a maximum it reaches, the
// value raised to it.
std::optional<engine::EffectParameter> withMin(const engine::EffectParameter& parameter, const QString& text);
// The parameter at the slider's position: a real as is, an integer truncated toward zero.
engine::EffectParameter withSliderValue(const engine::EffectParameter& parameter, double position);

}  // namespace glowmere::ParameterBounds
