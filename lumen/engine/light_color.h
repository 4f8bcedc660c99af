#pragma once

#include "engine/effect_color.h"

// A light's colour while it is computed: three channels from 0 to 1, and its hue, saturation and
// value form.
namespace lumen {

struct LightColor {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;

  bool operator==(const LightColor&) const = default;
};

struct Hsv {
  double hue = 0.0;  // degrees, [0, 360)
  double saturation = 0.0;
  double value = 0.0;
};

LightColor lightColorOf(const RgbColor& color);
// Each channel clamped to 0..1 and rounded to a byte; a channel that is not a number is 0.
RgbColor rgbColorOf(const LightColor& color);

Hsv toHsv(const LightColor& color);
// The hue taken round the circle; saturation and value clamped to 0..1.
LightColor fromHsv(const Hsv& hsv);

}  // namespace lumen
