/*
 * Paints curves into an off-screen image and looks at single pixels or small areas to see what was
 * drawn. In the default image a point (t, value) lies at x = 46 + 434 * t and y = 20 + 239 * (1 -
 * value), from which the coordinates in the tests are worked out. Most checks use a diagonal whose
 * keys and samples are passed separately, so each can be left out. The last test paints nothing
 * and compares painters with each other.
 */
#include "editors/curve_painter.h"

#include <gtest/gtest.h>

#include <QImage>

namespace glowmere {
namespace {

using engine::Curve;
using engine::Interpolation;
using engine::Key;
using engine::Sample;

const QColor kBackground(Qt::black);
const QColor kPrimary(0xFF9C27B0);

// A 500 x 300 plot: 434 x 239 from (46, 20).
QImage painted(const CurvePainter& painter, QSize size = {500, 300}) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(kBackground);
  QPainter canvas(&image);
  painter.paint(canvas, QSizeF(size));
  return image;
}

// Takes 100 evenly spaced samples. Dividing by 99 makes the last one fall on t = 1 exactly.
std::vector<Sample> line(double from, double to) {
  std::vector<Sample> samples;
  for (int i = 0; i < 100; ++i) {
    const double t = i / 99.0;
    samples.push_back({t, from + (to - from) * t});
  }
  return samples;
}

// Whether any pixel of the rectangle differs from the background.
bool inked(const QImage& image, QRect area) {
  // QRect's bottom() and right() name the last row and column inside the rectangle, hence the <=
  // in both loops.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) != kBackground) return true;
    }
  }
  return false;
}

// Whether any pixel of the rectangle is near white (anchors and the curve; labels and ticks are grey).
bool whitish(const QImage& image, QRect area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) return true;
    }
  }
  return false;
}

// The keys alone give the anchors; the line is drawn from samples, and line(0, 1) matches this
// curve.
const Curve kDiagonal({Key{0, 0, Interpolation::linear()}, Key{1, 1, Interpolation::linear()}});

TEST(CurvePainterTest, TicksAreHairlinesWithoutAntialiasing) {
  const QImage image = painted(CurvePainter(kPrimary, Curve(), kPrimary, {}, {}));
  // t = 0.5 at x = 46 + 217, between two horizontal ticks.
  EXPECT_EQ(image.pixelColor(263, 70), QColor(CurvePainter::kTickColor));
  // Both neighbours must be pure background: a smoothed or wider line would tint at least one of
  // them.
  EXPECT_EQ(image.pixelColor(262, 70), kBackground);
  EXPECT_EQ(image.pixelColor(264, 70), kBackground);
  // The value ticks at 0.2 steps, and the border in a lighter grey.
  EXPECT_EQ(image.pixelColor(100, static_cast<int>(20 + 0.8 * 239)), QColor(CurvePainter::kTickColor));
  EXPECT_EQ(image.pixelColor(46, 70), QColor(CurvePainter::kBorderColor));
  EXPECT_TRUE(inked(image, QRect(20, 15, 25, 10))) << "the label 1.0 left of the top";
}

TEST(CurvePainterTest, ASparklineDrawsOnlyTheCurve) {
  const QImage image =
      painted(CurvePainter(kPrimary, kDiagonal, kPrimary, {}, line(0, 1), {.sparkline = true}));
  EXPECT_EQ(image.pixelColor(263, 70), kBackground) << "no tick";
  EXPECT_EQ(image.pixelColor(46, 70), kBackground) << "no border";
  EXPECT_FALSE(inked(image, QRect(0, 262, 500, 38))) << "no labels";
  EXPECT_FALSE(inked(image, QRect(40, 250, 4, 4))) << "no anchor left of the first key";
  // The diagonal passes the plot's centre at (263, 139.5), which this area covers.
  EXPECT_TRUE(inked(image, QRect(260, 136, 6, 6))) << "the curve through the plot's centre";
}

TEST(CurvePainterTest, TickTextsSpreadEvenlyUnderThePlot) {
  const QImage image = painted(
      CurvePainter(kPrimary, Curve(), kPrimary, {}, {}, {.xAxisTickLabels = QStringList{"W", "W", "W"}}));
  // Under t = 0, 0.5 and 1 (x = 46, 263, 480), and nowhere between.
  for (const int x : {46, 263, 480}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(inked(image, QRect(x, 265, 3, 5)));
  }
  // These two strips contain the midpoints between the labels, 154.5 and 371.5, so text spread in
  // another way would show up here.
  EXPECT_FALSE(inked(image, QRect(140, 262, 40, 12)));
  EXPECT_FALSE(inked(image, QRect(360, 262, 40, 12)));
}

TEST(CurvePainterTest, WithoutSamplesTheAxesAndAnchorsAreDrawnButNoCurve) {
  const QImage bare = painted(CurvePainter(kPrimary, kDiagonal, kPrimary, {}, {}));
  EXPECT_FALSE(whitish(bare, QRect(200, 130, 130, 20))) << "no curve";
  // The box of 14 pixels is centred on the key's position, (46, 259) for the first key and (480,
  // 20) for the second.
  EXPECT_TRUE(whitish(bare, QRect(46 - 7, 259 - 7, 14, 14))) << "the anchor at (0, 0)";
  EXPECT_TRUE(whitish(bare, QRect(480 - 7, 20 - 7, 14, 14))) << "the anchor at (1, 1)";

  const QImage drawn = painted(CurvePainter(kPrimary, kDiagonal, kPrimary, {}, line(0, 1)));
  EXPECT_TRUE(whitish(drawn, QRect(262, 138, 3, 3))) << "the curve's line";
  // Here t is 254 / 434 = 0.59 and the value about 0.25, well below the diagonal.
  const QColor shade = drawn.pixelColor(300, 200);
  EXPECT_GT(shade.blue(), 0) << "the area under the curve";
  // The blue channel of kPrimary is 0xB0 = 176. Over black, an opacity of at most 0.4 gives no
  // more than 70.4, and the 1 allows for rounding.
  EXPECT_LT(shade.blue(), 0.4 * 176 + 1);
}

TEST(CurvePainterTest, TheSelectedAnchorAndTheNewAnchorAreInTheAccentColour) {
  const QImage image = painted(CurvePainter(kPrimary, kDiagonal, kPrimary, {}, {},
                                            {.selectedAnchor = 1, .newAnchor = Sample{0.5, 0.5}}));
  // Looks for strong red and green with little blue. White anchors fail the blue limit, so they do
  // not count as accent.
  auto accentIn = [&image](QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() > 200 && c.blue() < 60) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(accentIn(QRect(480 - 7, 14, 14, 12))) << "the selected key";
  EXPECT_FALSE(accentIn(QRect(46 - 7, 253, 14, 12))) << "the other key";
  EXPECT_TRUE(accentIn(QRect(263 - 7, 139 - 7, 14, 14))) << "the new anchor";
  EXPECT_TRUE(accentIn(QRect(247, 146, 12, 5))) << "its cross, left of and below it";
}

TEST(CurvePainterTest, RepaintsWhenAnyInputDiffers) {
  // The reference for all rows; each row but the first changes exactly one input of it.
  const CurvePainter base(kPrimary, kDiagonal, kPrimary, {}, line(0, 1),
                          {.xAxisTickLabels = QStringList{"a"}});
  struct Row {
    const char* name;
    CurvePainter painter;
    bool repaint;
  };
  // The first row builds its inputs anew, so equality has to go by content. A single default
  // control bar is already a difference, since the reference has none.
  const Row rows[] = {
      {"same inputs",
       CurvePainter(kPrimary, kDiagonal, kPrimary, {}, line(0, 1), {.xAxisTickLabels = QStringList{"a"}}),
       false},
      {"another curve",
       CurvePainter(kPrimary, Curve(), kPrimary, {}, line(0, 1), {.xAxisTickLabels = QStringList{"a"}}),
       true},
      {"other samples",
       CurvePainter(kPrimary, kDiagonal, kPrimary, {}, line(0, 0.5), {.xAxisTickLabels = QStringList{"a"}}),
       true},
      {"other tick texts",
       CurvePainter(kPrimary, kDiagonal, kPrimary, {}, line(0, 1), {.xAxisTickLabels = QStringList{"b"}}),
       true},
      {"a control bar",
       CurvePainter(kPrimary, kDiagonal, kPrimary, {}, line(0, 1),
                    {.xAxisTickLabels = QStringList{"a"}, .controlBars = {ControlBar{}}}),
       true},
      {"another colour",
       CurvePainter(Qt::red, kDiagonal, kPrimary, {}, line(0, 1), {.xAxisTickLabels = QStringList{"a"}}),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.painter.shouldRepaint(base), row.repaint);
  }
}

}  // namespace
}  // namespace glowmere
