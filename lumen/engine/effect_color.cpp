#include "engine/effect_color.h"

#include <algorithm>
#include <cmath>

namespace lumen {

namespace {

struct Hsv {
  double hue;  // degrees, [0, 360)
  double saturation;
  double value;
};

Hsv toHsv(const RgbColor& color) {
  const double r = color.r / 255.0;
  const double g = color.g / 255.0;
  const double b = color.b / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  double hue = 0;
  if (delta > 0) {
    if (max == r) {
      hue = 60 * std::fmod((g - b) / delta, 6.0);
    } else if (max == g) {
      hue = 60 * ((b - r) / delta + 2);
    } else {
      hue = 60 * ((r - g) / delta + 4);
    }
  }
  if (hue < 0) {
    hue += 360;
  }
  return {hue, max > 0 ? delta / max : 0, max};
}

std::uint8_t channel(double unit) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

RgbColor toRgb(const Hsv& hsv) {
  const double chroma = hsv.value * hsv.saturation;
  const double sector = hsv.hue / 60.0;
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
  const double m = hsv.value - chroma;
  return {channel(r + m), channel(g + m), channel(b + m)};
}

}  // namespace

std::vector<std::pair<ColorRole, RgbColor>> defaultRoles() {
  return {{ColorRole::primary, {255, 0, 128}},  {ColorRole::secondary, {0, 128, 255}},
          {ColorRole::tertiary, {255, 200, 0}}, {ColorRole::strobe, {255, 255, 255}},
          {ColorRole::spot, {255, 240, 200}},   {ColorRole::wash, {64, 0, 255}},
          {ColorRole::custom, {0, 255, 128}}};
}

RgbColor roleColor(const EffectColorScheme& scheme, ColorRole role) {
  // A role given twice keeps its later colour, as a map built from the list would.
  for (auto entry = scheme.roles.rbegin(); entry != scheme.roles.rend(); ++entry) {
    if (entry->first == role) {
      return entry->second;
    }
  }
  return defaultRoles().at(static_cast<std::size_t>(role)).second;
}

RgbColor getColor(const EffectColorScheme& scheme, const ColorReference& reference) {
  const RgbColor base = roleColor(scheme, reference.role);
  if (!reference.modifier) {
    return base;
  }
  // A shift that is not a finite number shifts nothing.
  const auto shift = [](const std::optional<float>& amount) {
    return amount && std::isfinite(*amount) ? static_cast<double>(*amount) : 0.0;
  };
  const ColorModifier& modifier = *reference.modifier;
  Hsv hsv = toHsv(base);
  hsv.hue = std::fmod(hsv.hue + shift(modifier.hue), 360.0);
  if (hsv.hue < 0) {
    hsv.hue += 360;
  }
  hsv.saturation = std::clamp(hsv.saturation + shift(modifier.saturation), 0.0, 1.0);
  hsv.value = std::clamp(hsv.value + shift(modifier.value), 0.0, 1.0);
  return toRgb(hsv);
}

RgbColor resolve(const EffectColorScheme& scheme, const EffectColor& color) {
  if (const RgbColor* fixed = std::get_if<RgbColor>(&color)) {
    return *fixed;
  }
  return getColor(scheme, std::get<ColorReference>(color));
}

}  // namespace lumen
