/*
 * Converts light colours between bytes, unit channels and hue, saturation and value. The functions
 * share no state, and clamping happens on the way out, in rgbColorOf and fromHsv, so channels may
 * leave the unit range in between.
 */
#include "engine/light_color.h"

#include <algorithm>
#include <cmath>

namespace lumen {

namespace {

std::uint8_t channel(double unit) {
  // NaN passes through clamp unchanged and has no defined rounding, so it is caught first; 0.5
  // becomes 127.5 and rounds to 128.
  return std::isnan(unit) ? 0 : static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

}  // namespace

LightColor lightColorOf(const RgbColor& color) {
  return {color.r / 255.0, color.g / 255.0, color.b / 255.0};
}

RgbColor rgbColorOf(const LightColor& color) {
  return {channel(color.r), channel(color.g), channel(color.b)};
}

Hsv toHsv(const LightColor& color) {
  const double max = std::max({color.r, color.g, color.b});
  const double min = std::min({color.r, color.g, color.b});
  const double delta = max - min;
  double hue = 0;
  if (delta > 0) {
    if (max == color.r) {
      hue = 60 * std::fmod((color.g - color.b) / delta, 6.0);
    } else if (max == color.g) {
      hue = 60 * ((color.b - color.r) / delta + 2);
    } else {
      hue = 60 * ((color.r - color.g) / delta + 4);
    }
  }
  // Only the red branch can go negative: red 1, green 0, blue 0.5 gives -30, which becomes 330.
  if (hue < 0) {
    hue += 360;
  }
  return {hue, max > 0 ? delta / max : 0, max};
}

LightColor fromHsv(const Hsv& hsv) {
  double hue = std::fmod(hsv.hue, 360.0);
  if (hue < 0) {
    hue += 360;
  }
  const double value = std::clamp(hsv.value, 0.0, 1.0);
  const double chroma = value * std::clamp(hsv.saturation, 0.0, 1.0);
  const double sector = hue / 60.0;
  // The second strongest channel rises and falls within each pair of sectors: hue 90 is sector
  // 1.5, so x is half the chroma.
  const double x = chroma * (1 - std::fabs(std::fmod(sector, 2.0) - 1));
  double r = 0;
  double g = 0;
  double b = 0;
  switch (static_cast<int>(sector) % 6) {
    case 0:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
  }
  const double m = value - chroma;
  return {r + m, g + m, b + m};
}

}  // namespace lumen
