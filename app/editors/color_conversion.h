#pragma once

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

#include "bridge/api/effect_color.h"
#include "kit/l10n/app_localizations.h"

// Conversions between the engine's colours and display colours (opaque sRGB with real channels),
// the HSV form the colour pickers edit in, hex text, a scheme's role colours and role names.
namespace glowmere {

namespace RgbColorConversion {
QColor toColor(const engine::RgbColor& color);
engine::RgbColor fromColor(const QColor& color);
}  // namespace RgbColorConversion

namespace EffectColorConversion {
// A reference is resolved synchronously by the scheme.
QColor toColor(const engine::EffectColor& color, const engine::EffectColorScheme& scheme);
engine::EffectColor fromColor(const QColor& color);
}  // namespace EffectColorConversion

namespace ColorConversion {
// A channel times 255, halves rounded away from zero, clamped to 0..255.
int red8(const QColor& color);
int green8(const QColor& color);
int blue8(const QColor& color);
// Six upper-case hex digits, red first.
QString toHex(const QColor& color);
// Six hex digits of either case, red first; the opaque colour.
QColor fromHex(const QString& text);
}  // namespace ColorConversion

// A colour in the hexcone HSV model with a real hue in degrees (0 up to 360); QColor's HSV hue is
// a whole number, too coarse for a picker.
struct HsvColor {
  double alpha = 1;
  double hue = 0;
  double saturation = 0;
  double value = 0;

  static HsvColor fromColor(const QColor& color);
  QColor toColor() const;
  bool operator==(const HsvColor&) const = default;
};

namespace EffectColorSchemeHelper {
// One pair per role in role order; a role the scheme lacks is black.
std::vector<std::pair<engine::ColorRole, engine::RgbColor>> colors(const engine::EffectColorScheme& scheme);
}  // namespace EffectColorSchemeHelper

namespace ColorRoleLocalization {
QString displayName(engine::ColorRole role, const AppLocalizations& localizations);
}  // namespace ColorRoleLocalization

}  // namespace glowmere
