/*
 * Grabs each container into an image and compares single pixels, or adds up its width, to fix the
 * margins, fill and border it draws.
 */
#include <gtest/gtest.h>

#include "kit/theme/app_theme.h"
#include "kit/widgets/floating_container.h"
#include "kit/widgets/page_container.h"

namespace glowmere {
namespace {

QRgb containerPixelAt(QWidget& widget, QPoint point) {
  return widget.grab().toImage().pixel(point);
}

TEST(PageContainer, DefaultKeepsTenFreeOnTheLeftAndDrawsALeftBorder) {
  PageContainer page(new QWidget, {});
  page.resize(100, 50);
  // At x = 5 the point lies in the ten-pixel strip on the left, which has a colour of its own; the
  // border starts at x = 10.
  EXPECT_EQ(containerPixelAt(page, {5, 25}), 0xFF282828u);
  EXPECT_EQ(containerPixelAt(page, {10, 25}), AppTheme::backgroundColorL1());
  EXPECT_EQ(containerPixelAt(page, {50, 25}), 0xFF000000u);
  // The top row already has the fill colour, so no border runs along the top.
  EXPECT_EQ(containerPixelAt(page, {50, 0}), 0xFF000000u);
}

TEST(PageContainer, AGivenDecorationReplacesColourAndBorder) {
  PageContainer page(new QWidget, {.color = QColor(Qt::red), .decoration = PageDecoration{QColor(Qt::blue)}});
  page.resize(100, 50);
  // x = 10 is where the default border sits, so blue here shows that it is gone along with the
  // red.
  EXPECT_EQ(containerPixelAt(page, {10, 25}), 0xFF0000FFu);
  EXPECT_EQ(containerPixelAt(page, {50, 25}), 0xFF0000FFu);
}

TEST(FloatingContainer, TakesTheContentWidthWhenNoneIsGiven) {
  auto* content = new QWidget;
  content->setFixedSize(40, 20);
  FloatingContainer box(content, {.padding = QMargins(10, 10, 10, 10)});
  // 40 + 20 + 16 = 76: the 8 on each side comes on top of the padding, and of a given width too,
  // 120 making 136.
  EXPECT_EQ(box.sizeHint().width(), 40 + 2 * 10 + 2 * 8);
  FloatingContainer fixed(new QWidget, {.width = 120});
  EXPECT_EQ(fixed.width(), 120 + 2 * 8);
}

}  // namespace
}  // namespace glowmere
