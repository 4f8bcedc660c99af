#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The engine's colour records and the colour maths of the effect_color module.
namespace lumen {

struct RgbColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const RgbColor&) const = default;
};

// Wire order.
enum class ColorRole : std::int32_t { primary, secondary, tertiary, strobe, spot, wash, custom };
inline constexpr std::int32_t kColorRoleCount = 7;
inline constexpr std::array<const char*, kColorRoleCount> kColorRoleNames = {
    "primary", "secondary", "tertiary", "strobe", "spot", "wash", "custom"};

struct ColorModifier {
  std::optional<float> value;
  std::optional<float> saturation;
  std::optional<float> hue;
  bool operator==(const ColorModifier&) const = default;
};

struct ColorReference {
  ColorRole role = ColorRole::primary;
  std::optional<ColorModifier> modifier;
  bool operator==(const ColorReference&) const = default;
};

// Tag 0 a fixed colour, tag 1 a reference to a role of the scheme in force.
using EffectColor = std::variant<RgbColor, ColorReference>;

struct EffectColorScheme {
  std::string id;
  std::string name;
  // One entry per role, in the order they were given.
  std::vector<std::pair<ColorRole, RgbColor>> roles;
  bool operator==(const EffectColorScheme&) const = default;
};

// The colours a new scheme starts with, one for each of the seven roles.
std::vector<std::pair<ColorRole, RgbColor>> defaultRoles();

// The colour of a role in the scheme; a role the scheme lacks takes its default colour.
RgbColor roleColor(const EffectColorScheme& scheme, ColorRole role);

// The reference resolved in the scheme: the role's colour, shifted in HSV by the modifier. The hue
// shift is in degrees and wraps around the circle; saturation and value shifts are added on the 0
// to 1 scale and clamped to it.
RgbColor getColor(const EffectColorScheme& scheme, const ColorReference& reference);

// An effect colour as a fixed colour: references resolved in the scheme.
RgbColor resolve(const EffectColorScheme& scheme, const EffectColor& color);

}  // namespace lumen
