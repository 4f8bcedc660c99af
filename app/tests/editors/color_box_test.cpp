/*
 * Renders the colour widgets into images and checks single pixels, so the tests see what is
 * painted and not just what was set. The box tests compare centre, edge and corners of both
 * shapes; the preview test checks the row of role circles and its gaps.
 */
#include "editors/color_box.h"

#include <gtest/gtest.h>

#include <QImage>

#include "editors/color_conversion.h"
#include "editors/color_scheme_preview.h"

namespace glowmere {
namespace {

using engine::ColorRole;

// The widget is never shown, so it has to be brought to its preferred size before the grab.
QImage grabbed(QWidget& widget) {
  widget.adjustSize();
  return widget.grab().toImage();
}

TEST(ColorBoxTest, CircleFillsItsDiameterAndLeavesCornersEmpty) {
  ColorBox box(15, ColorBoxShape::circle, Qt::red);
  EXPECT_EQ(box.size(), QSize(15, 15));
  QImage image(15, 15, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // Without DrawWindowBackground, pixels that the box doesn't paint stay transparent and the
  // corner checks mean something.
  box.render(&image, {}, {}, QWidget::DrawChildren);
  EXPECT_EQ(image.pixelColor(7, 7), QColor(Qt::red));
  // Smoothing may lower the alpha at the rim, so just the red channel is compared.
  EXPECT_EQ(image.pixelColor(7, 0).red(), 255);
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(image.pixelColor(14, 14).alpha(), 0);
}

TEST(ColorBoxTest, SquareFillsToTheCorners) {
  ColorBox box(20, ColorBoxShape::square, Qt::blue);
  QImage image(20, 20, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  box.render(&image, {}, {}, QWidget::DrawChildren);
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(19, 19), QColor(Qt::blue));
}

TEST(ColorSchemePreviewTest, ShowsSixRoleCirclesAndNeverCustom) {
  const engine::RgbColor colors[] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}};
  // White appears in no other role, so a white pixel would reveal that the custom colour was
  // drawn.
  engine::EffectColorScheme::Roles roles{{ColorRole::custom, {255, 255, 255}}};
  for (int i = 0; i < 5; ++i) roles[static_cast<ColorRole>(i)] = colors[i];
  ColorSchemePreview preview(engine::EffectColorScheme(QStringLiteral("s"), QStringLiteral("S"), roles));
  const QImage image = grabbed(preview);
  ASSERT_EQ(image.size(), QSize(6 * 15 + 5 * 4, 15));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // The sixth circle's role was given no colour and is expected to be black.
    const QColor expected = i < 5 ? RgbColorConversion::toColor(colors[i]) : QColor(Qt::black);
    // Circles are 15 wide with gaps of 4, so centres lie 19 apart: 7, 26 and so on up to 102 in a
    // width of 110.
    EXPECT_EQ(image.pixelColor(i * 19 + 7, 7).rgb(), expected.rgb());
  }
  for (int x = 0; x < image.width(); ++x) {
    ASSERT_NE(image.pixelColor(x, 7).rgb(), QColor(Qt::white).rgb()) << x;
  }
}

}  // namespace
}  // namespace glowmere
