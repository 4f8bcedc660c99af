/*
 * Turns an effect's colour into a fixed RGB colour. A fixed colour passes straight through, while
 * a reference takes its role's colour from the scheme, or the default when the scheme has none,
 * and then has its modifier applied in HSV.
 */
#include "engine/effect_color.h"

#include <algorithm>
#include <cmath>

#include "engine/light_color.h"

namespace lumen {

std::vector<std::pair<ColorRole, RgbColor>> defaultRoles() {
  // Entries stand in the order of the ColorRole enumerators, because roleColor uses the role's
  // number as an index: strobe is 3 and finds {255, 255, 255}.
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
  // Without a modifier the colour is returned untouched, with no trip through HSV and back.
  if (!reference.modifier) {
    return base;
  }
  // A shift that is not a finite number shifts nothing.
  const auto shift = [](const std::optional<float>& amount) {
    // An absent shift counts as 0 too, so a modifier may set just one of the three.
    return amount && std::isfinite(*amount) ? static_cast<double>(*amount) : 0.0;
  };
  const ColorModifier& modifier = *reference.modifier;
  Hsv hsv = toHsv(lightColorOf(base));
  hsv.hue += shift(modifier.hue);
  hsv.saturation += shift(modifier.saturation);
  hsv.value += shift(modifier.value);
  return rgbColorOf(fromHsv(hsv));
}

RgbColor resolve(const EffectColorScheme& scheme, const EffectColor& color) {
  if (const RgbColor* fixed = std::get_if<RgbColor>(&color)) {
    return *fixed;
  }
  return getColor(scheme, std::get<ColorReference>(color));
}

}  // namespace lumen
