/*
 * Renders the shader-drawn widgets into images and compares single pixels with colours worked out
 * by hand. GraphsTest puts a widget under a SignalHistory: place() fixes its size and shows it,
 * feed() pushes items into the history, and the test then grabs a frame. The light strip tests
 * need no signal; they give a shader its uniforms and a strip image, and draw it through
 * InstanceView or LightPainter. Pixel positions are written for the exact sizes passed to place(),
 * so a size and its coordinates have to change together.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "editors/channel_meter.h"
#include "editors/editors_test_support.h"
#include "editors/filter_background.h"
#include "editors/light_painter.h"
#include "editors/shader_view.h"
#include "editors/signal_graph.h"

namespace glowmere {
namespace {

using engine::Binding;
using engine::EqBindingOption;
using testing::bands;
using testing::DrivenHistory;
using testing::signalItem;

// The eq graph's fill, 0xFF9C27B0 at 60 % over the black background.
const QColor kFillOverBlack(94, 23, 106);

// Allows one step per channel for rounding in the blend: 60 % of 156, 39 and 176 is 93.6, 23.4 and
// 105.6, which can land on either neighbour.
bool near(QColor actual, QColor expected) {
  return std::abs(actual.red() - expected.red()) <= 1 && std::abs(actual.green() - expected.green()) <= 1 &&
         std::abs(actual.blue() - expected.blue()) <= 1 && std::abs(actual.alpha() - expected.alpha()) <= 1;
}

// A history under a window, its items given by the test.
class GraphsTest : public ::testing::Test {
 protected:
  GraphsTest() : holder_(new QWidget, driven_.engine, driven_.seams()) {
    // The work sits behind a static local, so it is done for the first test of the process and
    // costs the later ones nothing.
    testing::holdGlDriver();
    holder_.resize(600, 400);
    body_ = holder_.findChild<QWidget*>();
  }

  // Shows `widget` at `size` inside the holder and waits for its window.
  template <typename W>
  W* place(W* widget, QSize size) {
    // A fixed size keeps a layout from stretching the widget, which would shift every pixel the
    // tests look at.
    widget->setFixedSize(size);
    holder_.show();
    widget->show();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&holder_));
    return widget;
  }

  // Applies the same item `times` times and settles once, after the last.
  void feed(const engine::SignalData& item, int times) {
    for (int i = 0; i < times; ++i) history().applyItem(item);
    driven_.settle();
  }

  SignalHistoryState& history() { return holder_.state(); }

  // Declared before holder_, which is built from its engine and seams and has to be destroyed
  // first.
  DrivenHistory driven_;
  SignalHistory holder_;
  QWidget* body_;
};

TEST_F(GraphsTest, TheFilterBackgroundDrawsNothingBeforeReadyThenBlackForABeat) {
  auto* background = place(new FilterBackground(&history(), Binding::beat(), body_), {500, 300});
  EXPECT_EQ(background->grabFramebuffer().pixelColor(250, 150).alpha(), 0) << "not even black";

  // One item is enough to make the history ready; from then on the background is opaque black even
  // where it has nothing to plot.
  feed(signalItem(bands(100, 100, 100, 100), true), 1);
  const QImage frame = background->grabFramebuffer();
  for (const QPoint at : {QPoint(250, 30), QPoint(250, 150), QPoint(10, 10), QPoint(490, 290)}) {
    // Packs the point into one number for the failure message: (250, 30) reads 250030.
    SCOPED_TRACE(at.x() * 1000 + at.y());
    EXPECT_EQ(frame.pixelColor(at), QColor(Qt::black));
  }
}

// The fourth band is the low one. Its level of 3 against a normaliser of 3 gives 1, a plot filled
// to the top, while the other bands and the average1 series stay at 0 and leave the plot black.
TEST_F(GraphsTest, AnEqualiserBindingShowsItsBandInsideThePlotOnly) {
  engine::SignalData full;
  full.instant = bands(0, 0, 0, 3);
  full.normaliser = bands(3, 3, 3, 3);
  feed(full, 1024);
  struct Row {
    const char* name;
    Binding binding;
    QColor plot;
  };
  const Row rows[] = {
      {"eqLow at its normaliser fills", Binding::eqLow(EqBindingOption::instant), kFillOverBlack},
      {"eqHigh reads another channel", Binding::eqHigh(EqBindingOption::instant), QColor(Qt::black)},
      {"average1 reads another series", Binding::eqLow(EqBindingOption::average1), QColor(Qt::black)},
  };
  // One widget serves all the rows, so each also checks that setBinding() shows in the next frame.
  auto* background = place(new FilterBackground(&history(), rows[0].binding, body_), {500, 300});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    background->setBinding(row.binding);
    const QImage frame = background->grabFramebuffer();
    // Near the plot's top centre, and near its bottom.
    EXPECT_TRUE(near(frame.pixelColor(46 + 217, 22), row.plot))
        << frame.pixelColor(263, 22).name().toStdString();
    // The plot starts at x 46 and its centre is 217 further on, at 263, so it ends at 480. The
    // padding points below lie left, above, right and below it.
    EXPECT_TRUE(near(frame.pixelColor(46 + 217, 256), row.plot));
    // The padding stays black.
    for (const QPoint at : {QPoint(20, 150), QPoint(263, 10), QPoint(490, 150), QPoint(263, 280)}) {
      EXPECT_EQ(frame.pixelColor(at), QColor(Qt::black));
    }
  }
}

TEST_F(GraphsTest, ABeatShowsAWhiteTickInTheSignalGraph) {
  auto* graph = place(new SignalGraph({}, body_), {250, 35});
  EXPECT_EQ(graph->grabFramebuffer().pixelColor(125, 17).alpha(), 0) << "empty until ready";

  // The beats go in first and the 502 plain items push them back to the middle. With 1024 frames
  // over 250 columns a frame is about 0.244 columns wide: frame 512 starts at column 125.0 and
  // frame 521 ends near 127.4.
  feed(signalItem(bands(0, 0, 0, 0), true), 10);
  feed(signalItem(bands(0, 0, 0, 0)), 502);
  // Frames 512 to 521 hold the beats: columns 125 and 126 show them.
  const QImage frame = graph->grabFramebuffer();
  for (const int y : {0, 17, 34}) {
    EXPECT_EQ(frame.pixelColor(125, y), QColor(Qt::white));
    EXPECT_EQ(frame.pixelColor(126, y), QColor(Qt::white));
    EXPECT_EQ(frame.pixelColor(100, y).alpha(), 0);
    EXPECT_EQ(frame.pixelColor(140, y).alpha(), 0);
  }
}

TEST_F(GraphsTest, TheSignalGraphDrawsTheLevelBandsAsTranslucentAreas) {
  auto* graph = place(new SignalGraph({}, body_), {250, 35});
  // A level of 50 fills half of the 35 rows, about 17.5 from the bottom, so row 30 lies inside the
  // area and row 5 above it.
  feed(signalItem(bands(0, 0, 0, 50)), 1024);
  const QImage frame = graph->grabFramebuffer();
  const QColor lower = frame.pixelColor(125, 30);
  EXPECT_GT(lower.alpha(), 0);
  EXPECT_LT(lower.alpha(), 255);
  EXPECT_EQ(frame.pixelColor(125, 5).alpha(), 0) << "above the low band's half height";
}

// Fills its whole area with one instance: for shaders no editor draws yet.
class InstanceView : public ShaderView {
 public:
  InstanceView(ShaderInstance instance, QWidget* parent)
      : ShaderView(parent), instance_(std::move(instance)) {}

 protected:
  void paintShaders() override {
    // Black goes down first, so whatever the shader leaves uncovered reads as opaque black and
    // partial coverage as a darker colour.
    clear(Qt::black);
    fill(instance_, QRectF(QPointF(0, 0), QSizeF(size())));
  }

 private:
  ShaderInstance instance_;
};

TEST_F(GraphsTest, TheLightStripShaderDrawsOneLightPerColumnOfRowFive) {
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
  QImage strip(5, 10, QImage::Format_RGBA8888);
  // Only row 5 gets colours. A shader that sampled another row would find transparent pixels and
  // fail the centre checks.
  strip.fill(Qt::transparent);
  for (int i = 0; i < 5; ++i) strip.setPixelColor(i, 5, colours[i]);
  ShaderInstance instance(
      loadShaderAsset(QStringLiteral(":/shaders"), QStringLiteral("light_strip_preview.frag"), 4));
  // The view keeps its own copy of the instance, so the uniforms and the sampler have to be set
  // before it is built. They are, in order: width, height, number of lights and height of the
  // strip image.
  instance.setFloat(0, 100);
  instance.setFloat(1, 20);
  instance.setFloat(2, 5);
  instance.setFloat(3, 10);
  instance.setImageSampler(strip);
  auto* view = place(new InstanceView(instance, body_), {100, 20});
  const QImage frame = view->grabFramebuffer();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Five lights over 100 pixels make cells of 20, with centres at 10, 30, 50, 70 and 90. One
    // pixel into a cell is still outside the light.
    EXPECT_EQ(frame.pixelColor(i * 20 + 10, 10), colours[i]);
    EXPECT_EQ(frame.pixelColor(i * 20 + 1, 10), QColor(Qt::black)) << "a gap between lights";
  }
}

// The strip's painter colours the shader's light shape each frame: every frame shows its own
// colours, in the cells and with the gaps the shader draws, also after a change of light count.
TEST_F(GraphsTest, TheLightPainterShowsEachFramesColoursInTheShadersCells) {
  const auto stripOf = [](const std::vector<QColor>& colours) {
    QImage strip(static_cast<int>(colours.size()), 10, QImage::Format_RGBA8888);
    strip.fill(Qt::transparent);
    for (std::size_t i = 0; i < colours.size(); ++i) strip.setPixelColor(static_cast<int>(i), 5, colours[i]);
    return strip;
  };
  // Shared with the painter, unlike the copy an InstanceView keeps, so what the loop sets here
  // shows in the painter's next frame.
  auto shader = std::make_shared<ShaderInstance>(
      loadShaderAsset(QStringLiteral(":/shaders"), QStringLiteral("light_strip_preview.frag"), 4));
  RepaintNotifier frames;
  auto* painter = place(new LightPainter(shader, &frames, body_), {100, 20});
  // The second row keeps the count and reverses the colours, which would expose colours kept from
  // the frame before; the third changes the count as well.
  const std::vector<std::vector<QColor>> rows{
      {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan},
      {Qt::cyan, Qt::yellow, Qt::blue, Qt::green, Qt::red},
      {Qt::magenta, Qt::white},
  };
  for (const std::vector<QColor>& colours : rows) {
    SCOPED_TRACE(colours.size());
    const int lights = static_cast<int>(colours.size());
    shader->setImageSampler(stripOf(colours));
    shader->setFloat(2, static_cast<float>(lights));
    shader->setFloat(3, 10);
    const QImage frame = painter->grabFramebuffer();
    ASSERT_EQ(frame.size(), QSize(100, 20));
    // Five lights give cells of 20, two give cells of 50 with centres at 25 and 75.
    const int cell = 100 / lights;
    for (int i = 0; i < lights; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frame.pixelColor(i * cell + cell / 2, 10), colours[static_cast<std::size_t>(i)]);
      // Transparent here, not black as in InstanceView: the painter leaves the gaps open to what
      // lies behind.
      EXPECT_EQ(frame.pixelColor(i * cell + 1, 10).alpha(), 0) << "a gap between lights";
    }
    // The test never sets these two. The painter fills in its own width and height when it draws.
    EXPECT_EQ(shader->uniforms()[0], 100.0f);
    EXPECT_EQ(shader->uniforms()[1], 20.0f);
  }
}

// Every pixel of a frame is its light's colour scaled by the coverage the shader draws there (its
// white lights over black), as the toolkit composites it, edges included: on strips narrower than the
// painter's pass, of whole passes, and with pixels after the last whole pass.
TEST_F(GraphsTest, TheLightPainterScalesEveryPixelOfEachLightByTheShapesCoverage) {
  struct Case {
    int width;
    std::vector<QColor> colours;
  };
  // Each width is a multiple of its number of lights (10 / 2, 64 / 4, 100 / 5). The expected image
  // below relies on it: a remainder would leave columns at the right edge that nothing fills.
  const std::vector<Case> cases{
      {10, {QColor(255, 0, 0, 128), QColor(30, 200, 90)}},
      {64, {QColor(255, 128, 0), QColor(0, 0, 255, 77), QColor(17, 250, 3, 200), Qt::white}},
      {100, {QColor(10, 20, 30), QColor(255, 255, 0, 190), Qt::magenta, QColor(90, 90, 255, 33), Qt::cyan}},
  };
  const auto stripOf = [](const std::vector<QColor>& colours) {
    QImage strip(static_cast<int>(colours.size()), 10, QImage::Format_RGBA8888);
    strip.fill(Qt::transparent);
    for (std::size_t i = 0; i < colours.size(); ++i) strip.setPixelColor(static_cast<int>(i), 5, colours[i]);
    return strip;
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.width);
    const int lights = static_cast<int>(test.colours.size());
    auto shader = std::make_shared<ShaderInstance>(
        loadShaderAsset(QStringLiteral(":/shaders"), QStringLiteral("light_strip_preview.frag"), 4));
    shader->setFloat(2, static_cast<float>(lights));
    shader->setFloat(3, 10);
    // Copied once the light count and strip height are set, so both shaders draw the same shape.
    // Size and sampler are set on the copy alone; InstanceView does not supply the size as
    // LightPainter does.
    ShaderInstance white(*shader);
    white.setFloat(0, static_cast<float>(test.width));
    white.setFloat(1, 20);
    white.setImageSampler(stripOf(std::vector<QColor>(test.colours.size(), Qt::white)));
    auto* whiteView = place(new InstanceView(white, body_), {test.width, 20});
    const QImage overBlack = whiteView->grabFramebuffer();
    QImage shape(overBlack.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shape.height(); ++y) {
      for (int x = 0; x < shape.width(); ++x) {
        // White over black makes each channel equal to the coverage, so red alone is enough. The
        // same value goes into all four channels, which is white at that alpha in premultiplied
        // form.
        const int coverage = qRed(overBlack.pixel(x, y));
        shape.setPixel(x, y, qRgba(coverage, coverage, coverage, coverage));
      }
    }
    delete whiteView;

    RepaintNotifier frames;
    auto* painter = place(new LightPainter(shader, &frames, body_), {test.width, 20});
    shader->setImageSampler(stripOf(test.colours));
    const QImage frame = painter->grabFramebuffer();
    ASSERT_EQ(frame.size(), QSize(test.width, 20));

    QImage expected(frame.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter composer(&expected);
    // The image starts with undefined contents. Source mode overwrites them with the colour and
    // its alpha, where the default mode would blend a translucent light with whatever was there.
    composer.setCompositionMode(QPainter::CompositionMode_Source);
    const int cell = test.width / lights;
    for (int i = 0; i < lights; ++i)
      composer.fillRect(i * cell, 0, cell, 20, test.colours[static_cast<std::size_t>(i)]);
    // Multiplies what is already there by the shape's alpha: a light with alpha 128 under a
    // coverage of 128 ends near 64.
    composer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    composer.drawImage(0, 0, shape);
    composer.end();
    int partial = 0;
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        const int coverage = qAlpha(shape.pixel(x, y));
        // Counts edge pixels. Were the shape only 0 and 255, the comparison would pass without
        // testing any scaling.
        if (coverage > 0 && coverage < 255) ++partial;
        // Exact, without the tolerance of near(), and fatal, so that a wrong shape gives one
        // message and not one for every pixel.
        ASSERT_EQ(frame.pixel(x, y), expected.pixel(x, y)) << "at " << x << "," << y;
      }
    }
    EXPECT_GT(partial, 0) << "the shape has edges";
    delete painter;
  }
}

// Half of the 200 wide bar is filled, so a quarter of the way along shows the bar colour and three
// quarters shows black. Positions are taken from the grabbed image, which may have more pixels
// than the widget.
TEST(ChannelMeterTest, ALevelOfFiftyFillsHalfTheBarOnBlack) {
  ChannelMeter meter(50);
  meter.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
  EXPECT_EQ(meter.width(), 200);
  const QImage shot = meter.grab().toImage();
  const int middle = shot.height() / 2;
  EXPECT_EQ(shot.pixelColor(shot.width() / 4, middle), QColor(ChannelMeter::kBarColor));
  EXPECT_EQ(shot.pixelColor(shot.width() * 3 / 4, middle), QColor(Qt::black));
  EXPECT_EQ(meter.bar().value(), 0.5);
}

}  // namespace
}  // namespace glowmere
