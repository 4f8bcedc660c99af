/*
 * Pins the colours, fonts and text roles of the theme to exact values. Shades are computed by
 * shifting the brightness of a colour by a fraction of the full range, so the tests also cover
 * rounding and both ends of that range.
 */
#include <gtest/gtest.h>

#include <QFontInfo>

#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"

namespace glowmere {
namespace {

TEST(AppTheme, DerivesEachShadeFromTheBaseGrey) {
  struct Row {
    const char* name;
    QRgb actual;
    QRgb expected;
  };
  const Row rows[] = {
      {"L1", AppTheme::backgroundColorL1(), 0xFF353535},
      {"L2", AppTheme::backgroundColorL2(), 0xFF424242},
      {"D1", AppTheme::backgroundColorD1(), 0xFF1B1B1B},
      // (40 / 255 - 0.1) * 255 lies just below 14.5 in double precision.
      {"D2", AppTheme::backgroundColorD2(), 0xFF0E0E0E},
      {"disabled text", AppTheme::disabledTextColor(), 0xFF666666},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.actual, row.expected);
  }
}

TEST(AppTheme, ClampsOnlyTheLighterShades) {
  // A shift of 0.1 is 25.5 steps of 255. 250 + 25.5 passes 255 and is held there; 16 - 25.5 in the
  // next line falls below 0 and is held at black.
  EXPECT_EQ(AppTheme::shiftValue(0xFFFAFAFA, 0.1, true), 0xFFFFFFFFu);
  EXPECT_EQ(AppTheme::shiftValue(0xFF101010, -0.1, true), 0xFF000000u);
  // A coloured value keeps its hue and saturation.
  EXPECT_EQ(AppTheme::shiftValue(0xFF800000, 0.1, true), 0xFF9A0000u);
}

TEST(AppTheme, RequestsTheNamedFacesAndFallsBackToInstalledOnes) {
  const QFont text = AppTheme::textStyle();
  EXPECT_EQ(text.families().front(), QStringLiteral("Space Grotesk"));
  EXPECT_EQ(text.pixelSize(), 13);
  const QFont fixed = AppTheme::fixedWidthFontStyle();
  EXPECT_EQ(fixed.families().front(), QStringLiteral("Consolas"));
  // QFont gives back what was asked for, QFontInfo what was really found, so this also holds where
  // the named face is not installed.
  EXPECT_TRUE(QFontInfo(fixed).fixedPitch());
}

TEST(AppMaterial, ThemeGivesBoldHeadlinesAndRegularBody) {
  const AppThemeData theme = AppMaterial::themeData();
  EXPECT_EQ(theme.text(TextRole::headlineSmall).weight(), QFont::Bold);
  EXPECT_EQ(theme.text(TextRole::displayLarge).pixelSize(), 32);
  EXPECT_EQ(theme.text(TextRole::bodySmall).weight(), QFont::Normal);
  EXPECT_EQ(theme.canvasColor, 0xFF0E0E0Eu);
  // The leading byte is alpha: 0x1F is 31 of 255, white at about 12 percent.
  EXPECT_EQ(theme.dividerColor, 0x1FFFFFFFu);
}

}  // namespace
}  // namespace glowmere
