#pragma once

#include <QColor>
#include <QFont>
#include <QRgb>

namespace glowmere {

// The kit's palette and text styles. The shades derive from the base background by shifting its
// HSV value, so changing the base keeps the family of greys consistent.
class AppTheme {
 public:
  AppTheme() = delete;

  static constexpr QRgb backgroundColor = 0xFF282828;
  static QRgb backgroundColorL1();
  static QRgb backgroundColorL2();
  static QRgb backgroundColorD1();
  static QRgb backgroundColorD2();
  static QRgb disabledTextColor();
  static constexpr QRgb color = 0xFF9C27B0;

  // "Space Grotesk" 13 at weight 400, falling back to the installed sans face.
  static QFont textStyle();
  // The body-medium style in "Consolas", falling back to the installed monospace faces.
  static QFont fixedWidthFontStyle();

  // Converts to HSV, shifts the value and converts back, rounding each component half away
  // from zero. Only the lighter shades clamp the value to 0..1.
  static QRgb shiftValue(QRgb colour, double shift, bool clamp);
};

}  // namespace glowmere
