/*
 * Draws a moving wave from the colours and speed that setInputs extracts. render only reads those
 * two members, so a frame depends on its input and the latest setInputs alone. The colour list is
 * never empty after setInputs, which along relies on.
 */
#include "engine/wgsl_stand_in.h"

#include <cmath>
#include <numbers>

namespace lumen {

namespace {

LightColor mixed(const LightColor& a, const LightColor& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The colour at a position from 0 to 1 of a gradient through the colours.
LightColor along(const std::vector<LightColor>& colors, double position) {
  if (colors.size() == 1) {
    return colors.front();
  }
  const double scaled = position * static_cast<double>(colors.size() - 1);
  // With three colours, position 0.75 scales to 1.5 and mixes colours 1 and 2 half and half. The
  // limit keeps first + 1 valid at position 1.
  const auto first = std::min(static_cast<std::size_t>(scaled), colors.size() - 2);
  return mixed(colors[first], colors[first + 1], scaled - static_cast<double>(first));
}

}  // namespace

void WgslStandIn::setInputs(const std::vector<EffectParameter>& parameters, const EffectColorScheme& scheme) {
  std::vector<LightColor> palette;
  std::vector<LightColor> colors;
  // Reset first, so a speed from earlier inputs does not survive a set without one.
  speed_ = 1.0;
  for (const EffectParameter& parameter : parameters) {
    // The first palette with any colours wins; an empty one leaves the place to a later palette.
    if (const auto* each = std::get_if<PaletteParameter>(&parameter); each != nullptr && palette.empty()) {
      for (const EffectColor& color : each->colors) {
        palette.push_back(lightColorOf(resolve(scheme, color)));
      }
    } else if (const auto* color = std::get_if<ColorParameter>(&parameter)) {
      colors.push_back(lightColorOf(resolve(scheme, color->value)));
    } else if (const auto* real = std::get_if<FloatParameter>(&parameter);
               real != nullptr && real->name == "speed") {
      // NaN or infinity would spoil the sine for the whole strip. If several parameters are named
      // "speed", the last counts.
      speed_ = std::isfinite(real->value) ? real->value : 1.0;
    }
  }
  colors_ = !palette.empty()  ? palette
            : !colors.empty() ? colors
                              : std::vector<LightColor>{lightColorOf(roleColor(scheme, ColorRole::primary))};
}

std::optional<RunFailure> WgslStandIn::render(const FrameInput& input, std::vector<LightColor>& colors) {
  colors.resize(input.lightCount);
  const double count = std::max<double>(input.lightCount, 1);
  for (std::uint32_t light = 0; light < input.lightCount; ++light) {
    const double position = light / count;
    // Brightness from 0 to 1. At time 0 the peak is at position 0.25; with speed 1 it reaches 0.75
    // at time 0.5. A negative speed runs the other way.
    const double wave = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (position - input.time * speed_));
    const LightColor base = along(colors_, position);
    colors[light] = LightColor{base.r * wave, base.g * wave, base.b * wave};
  }
  return std::nullopt;
}

}  // namespace lumen
