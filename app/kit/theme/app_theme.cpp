/*
 * Derives the kit's shades from one base grey and supplies its two base fonts. Every shade goes
 * through shiftValue, which changes brightness in HSV and keeps hue, saturation and alpha. For a
 * grey the saturation is 0, so the three channels simply become the shifted value.
 */
#include "kit/theme/app_theme.h"

#include <algorithm>
#include <cmath>

namespace glowmere {

namespace {

const QStringList kTextFamilies{QStringLiteral("Space Grotesk"), QStringLiteral("DejaVu Sans")};
const QStringList kFixedWidthFamilies{QStringLiteral("Consolas"), QStringLiteral("JetBrains Mono"),
                                      QStringLiteral("DejaVu Sans Mono")};

// The clamp matters because qRgba keeps just the low 8 bits of each channel: an uncut -1 would
// turn into 255.
int toByte(double unit) {
  return std::clamp(static_cast<int>(std::round(unit * 255.0)), 0, 255);
}

}  // namespace

QRgb AppTheme::shiftValue(QRgb colour, double shift, bool clamp) {
  const double r = qRed(colour) / 255.0;
  const double g = qGreen(colour) / 255.0;
  const double b = qBlue(colour) / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;

  double hue = 0.0;
  if (delta > 0.0) {
    if (max == r) {
      // With red largest and blue above green this is negative: red 1, green 0, blue 0.5 gives
      // -30, which the correction below turns into 330.
      hue = 60.0 * std::fmod((g - b) / delta, 6.0);
    } else if (max == g) {
      hue = 60.0 * ((b - r) / delta + 2.0);
    } else {
      hue = 60.0 * ((r - g) / delta + 4.0);
    }
    if (hue < 0.0) hue += 360.0;
  }
  const double saturation = max > 0.0 ? delta / max : 0.0;
  double value = max + shift;
  // Limiting the value before the chroma is worked out keeps the ratio between the channels;
  // otherwise toByte cuts each channel on its own.
  if (clamp) value = std::clamp(value, 0.0, 1.0);

  const double chroma = value * saturation;
  const double x = chroma * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
  const double m = value - chroma;
  double rr = 0, gg = 0, bb = 0;
  // Each sector of 60 degrees has its own order of channels. For 0xFF9C27B0 the hue is about 291,
  // so sector 4 gives blue the full chroma and red the part x. The modulo folds a hue rounded up
  // to 360 back into sector 0.
  switch (static_cast<int>(hue / 60.0) % 6) {
    case 0:
      rr = chroma, gg = x;
      break;
    case 1:
      rr = x, gg = chroma;
      break;
    case 2:
      gg = chroma, bb = x;
      break;
    case 3:
      gg = x, bb = chroma;
      break;
    case 4:
      rr = x, bb = chroma;
      break;
    default:
      rr = chroma, bb = x;
      break;
  }
  return qRgba(toByte(rr + m), toByte(gg + m), toByte(bb + m), qAlpha(colour));
}

QRgb AppTheme::backgroundColorL1() {
  // The base channel 40 is about 0.157; adding 0.05 gives 0.207, or 53, hence 0xFF353535.
  return shiftValue(backgroundColor, 0.05, true);
}
QRgb AppTheme::backgroundColorL2() {
  return shiftValue(backgroundColor, 0.1, true);
}
QRgb AppTheme::backgroundColorD1() {
  return shiftValue(backgroundColor, -0.05, false);
}
QRgb AppTheme::backgroundColorD2() {
  return shiftValue(backgroundColor, -0.1, false);
}
QRgb AppTheme::disabledTextColor() {
  // White has the value 1, so this gives 0.4, or 102 per channel: 0xFF666666.
  return shiftValue(0xFFFFFFFF, -0.6, false);
}

QFont AppTheme::textStyle() {
  QFont font;
  font.setFamilies(kTextFamilies);
  // A size in pixels does not change with the screen's logical DPI, as one in points would.
  font.setPixelSize(13);
  font.setWeight(QFont::Normal);
  return font;
}

QFont AppTheme::fixedWidthFontStyle() {
  QFont font = textStyle();
  font.setFamilies(kFixedWidthFamilies);
  // The hint steers the choice to a monospace face when none of the listed families is installed.
  font.setStyleHint(QFont::Monospace);
  return font;
}

}  // namespace glowmere
