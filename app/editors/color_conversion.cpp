/*
 * Converts between the engine's 8-bit colours, QColor, hex text and HSV, and names the colour
 * roles. Conversions from QColor to 8 bits share one rounding helper, which hex output uses too.
 * Alpha survives only in the HSV conversions; the 8-bit and hex forms have no place for it.
 */
#include "editors/color_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace glowmere {

namespace {

// Rounds to the nearest step, so 0.5 gives 127.5 and then 128. The clamp matters because an
// extended QColor can hold channels outside 0 to 1.
int channel8(double channel) {
  return std::clamp(static_cast<int>(std::round(channel * 255)), 0, 255);
}

// In role order.
constexpr std::array<AppMessage, engine::kColorRoleCount> kRoleNames{
    &AppLocalizations::colorRolePrimary,  &AppLocalizations::colorRoleSecondary,
    &AppLocalizations::colorRoleTertiary, &AppLocalizations::colorRoleStrobe,
    &AppLocalizations::colorRoleSpot,     &AppLocalizations::colorRoleWash,
    &AppLocalizations::colorRoleCustom};

}  // namespace

QColor RgbColorConversion::toColor(const engine::RgbColor& color) {
  return QColor::fromRgbF(color.r / 255.0F, color.g / 255.0F, color.b / 255.0F);
}

engine::RgbColor RgbColorConversion::fromColor(const QColor& color) {
  return {static_cast<std::uint8_t>(ColorConversion::red8(color)),
          static_cast<std::uint8_t>(ColorConversion::green8(color)),
          static_cast<std::uint8_t>(ColorConversion::blue8(color))};
}

QColor EffectColorConversion::toColor(const engine::EffectColor& color,
                                      const engine::EffectColorScheme& scheme) {
  if (const auto* plain = std::get_if<engine::EffectColor_RgbColor>(&color.variant())) {
    return RgbColorConversion::toColor(plain->field0);
  }
  // A reference takes its colour from the given scheme, so the same effect colour can look
  // different under another scheme.
  return RgbColorConversion::toColor(
      scheme.getColor(std::get<engine::EffectColor_ColorReference>(color.variant()).field0));
}

// The result is a plain colour, so a reference converted to QColor and back loses its link to the
// role.
engine::EffectColor EffectColorConversion::fromColor(const QColor& color) {
  return engine::EffectColor::rgbColor(RgbColorConversion::fromColor(color));
}

int ColorConversion::red8(const QColor& color) {
  return channel8(color.redF());
}
int ColorConversion::green8(const QColor& color) {
  return channel8(color.greenF());
}
int ColorConversion::blue8(const QColor& color) {
  return channel8(color.blueF());
}

QString ColorConversion::toHex(const QColor& color) {
  const int value = red8(color) * 65536 + green8(color) * 256 + blue8(color);
  // Padding to six digits keeps leading zeros: 0, 128, 255 becomes 0080FF.
  return QStringLiteral("%1").arg(value, 6, 16, QLatin1Char('0')).toUpper();
}

QColor ColorConversion::fromHex(const QString& text) {
  // Text that does not parse as hex gives 0, which is black. The modulo on red drops what lies
  // above 24 bits, so FF102030 reads as 102030.
  const uint value = text.toUInt(nullptr, 16);
  return RgbColorConversion::toColor({static_cast<std::uint8_t>((value / 65536) % 256),
                                      static_cast<std::uint8_t>((value / 256) % 256),
                                      static_cast<std::uint8_t>(value % 256)});
}

HsvColor HsvColor::fromColor(const QColor& color) {
  const double r = color.redF();
  const double g = color.greenF();
  const double b = color.blueF();
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  // Black would divide by zero here, so its saturation is set to 0.
  HsvColor hsv{color.alphaF(), 0, max == 0 ? 0 : delta / max, max};
  // A grey has no hue and keeps 0; leaving now also keeps delta from being a zero divisor below.
  if (delta == 0) return hsv;
  double sector = 0;
  if (max == r) {
    sector = std::fmod((g - b) / delta, 6.0);
    // std::fmod keeps the sign of its dividend. Red 1, green 0, blue 0.5 gives -0.5, which becomes
    // 5.5 and a hue of 330.
    if (sector < 0) sector += 6;
  } else if (max == g) {
    sector = (b - r) / delta + 2;
  } else {
    sector = (r - g) / delta + 4;
  }
  hsv.hue = 60 * sector;
  if (hsv.hue >= 360) hsv.hue -= 360;
  return hsv;
}

QColor HsvColor::toColor() const {
  const double chroma = value * saturation;
  const double sector = std::fmod(hue, 360.0) / 60;
  // Chroma is the gap between the largest and smallest channel, and x places the middle one. Hue
  // 90 at full saturation and value is sector 1.5, so x is 0.5 and the colour is red 0.5, green 1,
  // blue 0.
  const double x = chroma * (1 - std::abs(std::fmod(sector, 2.0) - 1));
  double r = 0;
  double g = 0;
  double b = 0;
  switch (static_cast<int>(sector)) {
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
      break;
  }
  // Added to all three channels, this lifts the largest one to value.
  const double m = value - chroma;
  return QColor::fromRgbF(static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m),
                          static_cast<float>(alpha));
}

std::vector<std::pair<engine::ColorRole, engine::RgbColor>> EffectColorSchemeHelper::colors(
    const engine::EffectColorScheme& scheme) {
  std::vector<std::pair<engine::ColorRole, engine::RgbColor>> pairs;
  for (std::size_t i = 0; i < engine::kColorRoleCount; ++i) {
    const auto role = static_cast<engine::ColorRole>(i);
    const auto found = scheme.roles().find(role);
    // A role the scheme does not set still gets a pair, with a default RgbColor, so the list
    // covers the roles in enumeration order.
    pairs.emplace_back(role, found == scheme.roles().end() ? engine::RgbColor{} : found->second);
  }
  return pairs;
}

QString ColorRoleLocalization::displayName(engine::ColorRole role, const AppLocalizations& localizations) {
  // The table holds member function pointers, so the name comes from the localizations passed to
  // this call.
  return (localizations.*kRoleNames.at(static_cast<std::size_t>(role)))();
}

}  // namespace glowmere
