/*
 * Drives the hue wheel, the colour panel around it and the RGB editor that opens the panel with
 * real mouse events. A position on the wheel gives hue and saturation, while the value stays as it
 * was; the panel passes on each step of a drag at once. The editor instead updates its own display
 * and holds the report back until its timer runs out. The tests therefore act first, check that
 * nothing was reported, and then fire or flush.
 */
#include "editors/color_panel.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "editors/color_box.h"
#include "editors/color_test_support.h"
#include "editors/hex_color_field.h"
#include "editors/hue_wheel.h"
#include "editors/rgb_color_editor.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"
#include "kit/widgets/tool_panel_controller.h"

namespace glowmere {
namespace {

using engine::RgbColor;

TEST(HueWheelTest, RedAtAngleZeroOnTheRimAndWhiteInTheCentre) {
  HueWheel wheel({1, 0, 0, 1}, [](const HsvColor&) {});
  wheel.resize(200, 200);
  const QImage image = wheel.grab().toImage();
  // Slightly inside the rim, so pixel rounding cannot land on the background. At saturation 0.97
  // the weak channels are about 255 * 0.03 = 8, which stays under the limit of 15.
  const QPointF rim = wheel.pointOf(0, 0.97);
  const QColor red = image.pixelColor(rim.toPoint());
  EXPECT_GT(red.red(), 250);
  EXPECT_LT(red.green(), 15);
  EXPECT_LT(red.blue(), 15);
  const QPointF green = wheel.pointOf(120, 0.97);
  EXPECT_GT(image.pixelColor(green.toPoint()).green(), 250);
  EXPECT_LT(image.pixelColor(green.toPoint()).red(), 15);
  // Away from the marker, which sits in the centre at saturation 0.
  const QColor centre = image.pixelColor(wheel.pointOf(45, 0.01).toPoint() + QPoint(0, 0));
  // At saturation 0.01 the weakest channel is still about 252, so 240 leaves room for rounding to
  // whole pixels.
  EXPECT_GT(centre.red(), 240);
  EXPECT_GT(centre.green(), 240);
  EXPECT_GT(centre.blue(), 240);
}

TEST(HueWheelTest, PointsAndColoursAgree) {
  HueWheel wheel({1, 0, 0, 0.5}, [](const HsvColor&) {});
  wheel.resize(200, 200);
  for (const double hue : {0.0, 30.0, 90.0, 180.0, 270.0, 359.0}) {
    SCOPED_TRACE(hue);
    const HsvColor at = wheel.colorAt(wheel.pointOf(hue, 0.5));
    EXPECT_NEAR(at.hue, hue, 1e-6);
    EXPECT_NEAR(at.saturation, 0.5, 1e-6);
    // A point holds no brightness, so the value must be the one the wheel was built with.
    EXPECT_EQ(at.value, 0.5);
  }
  // Outside the disc the distance would give more than 1, so saturation has to stop at exactly 1.
  EXPECT_EQ(wheel.colorAt(wheel.pointOf(0, 1) + QPointF(30, 0)).saturation, 1);
}

TEST(ColorPanelTest, ReportsEveryDragStepAndTakesTheOwnersColourBack) {
  std::vector<QColor> reports;
  ColorPanel panel(Qt::white, [&](const QColor& c) { reports.push_back(c); });
  panel.resize(200, 250);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  HueWheel* wheel = panel.wheel();
  // Past the rim, so saturation is full whatever the pixel rounding.
  QTest::mousePress(wheel, Qt::LeftButton, {}, wheel->pointOf(0, 1.2).toPoint());
  QTest::mouseMove(wheel, wheel->pointOf(120, 1.2).toPoint());
  QTest::mouseMove(wheel, wheel->pointOf(240, 1.2).toPoint());
  QTest::mouseRelease(wheel, Qt::LeftButton, {}, wheel->pointOf(240, 1.2).toPoint());
  // The press and the two moves report once each; the release, at the place of the last move, adds
  // nothing.
  ASSERT_EQ(reports.size(), 3U);
  const double hues[] = {0, 120, 240};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const HsvColor reported = HsvColor::fromColor(reports[i]);
    // Red may come back as 359.8 instead of 0. Adding 1 before the modulo turns that into 0.8
    // against an expected 1, where a direct comparison would be off by almost 360.
    EXPECT_NEAR(std::fmod(reported.hue + 1, 360), hues[i] + 1, 1);
    EXPECT_NEAR(reported.saturation, 1, 1e-3);
    EXPECT_NEAR(reported.value, 1, 1e-3);
  }
  EXPECT_EQ(panel.hexField()->text(), ColorConversion::toHex(reports.back()));

  // Grey has no hue of its own, so the 240 left by the drag must not survive the owner's colour.
  panel.setColor(RgbColorConversion::toColor({128, 128, 128}));
  EXPECT_EQ(panel.hsvColor().hue, 0);
  EXPECT_EQ(panel.hsvColor().saturation, 0);
  panel.setColor(Qt::black);
  EXPECT_EQ(panel.hsvColor().value, 0);
}

class RgbColorEditorTest : public ::testing::Test {
 protected:
  RgbColorEditorTest() {
    window_.resize(400, 400);
    editor_ = new RgbColorEditor(
        {1, 2, 3}, [this](const RgbColor& c) { reports_.push_back(c); }, controller_, &window_, &window_,
        std::make_unique<testing::ManualTimer>(timer_));
    editor_->move(10, 10);
    editor_->resize(200, 30);
    window_.show();
    // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Clicks the editor's trigger and hands out the panel, which the tests fetch only after the pane
  // is open.
  ColorPanel* openPane() {
    QWidget* trigger = editor_->paneBuilder()->trigger();
    QTest::mouseClick(trigger, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(ToolPanel::of(trigger)->isShown());
    return editor_->panel();
  }

  std::vector<RgbColor> reports_;
  testing::ManualTimer::State timer_;
  ToolPanelController controller_;
  // Declared after the reports, the timer state and the controller, so it is destroyed before them
  // and takes the editor along while what the editor refers to is still alive.
  QWidget window_;
  RgbColorEditor* editor_;
};

TEST_F(RgbColorEditorTest, TwoQuickEditsGiveOneReportOfTheLater) {
  ColorPanel* panel = openPane();
  ASSERT_NE(panel, nullptr);
  HueWheel* wheel = panel->wheel();
  QTest::mousePress(wheel, Qt::LeftButton, {}, wheel->pointOf(0, 1).toPoint());
  QTest::mouseMove(wheel, wheel->pointOf(120, 1).toPoint());
  QTest::mouseRelease(wheel, Qt::LeftButton, {}, wheel->pointOf(120, 1).toPoint());
  EXPECT_TRUE(reports_.empty());
  // The editor starts at (1, 2, 3), whose value is 3 / 255. The wheel keeps that value, so full
  // green becomes (0, 3, 0) and not (0, 255, 0).
  EXPECT_EQ(editor_->hexField()->text(), QStringLiteral("000300"));
  timer_.fire();
  EXPECT_EQ(reports_, (std::vector<RgbColor>{{0, 3, 0}}));
}

TEST_F(RgbColorEditorTest, AnOwnersColourWhileWaitingIsReported) {
  openPane();
  QTest::mouseClick(editor_->panel()->wheel(), Qt::LeftButton, {},
                    editor_->panel()->wheel()->pointOf(0, 1).toPoint());
  // The waiting report is neither cancelled nor fixed to the picked colour: what goes out when the
  // timer fires is the editor's colour at that moment.
  editor_->setColor({9, 9, 9});
  EXPECT_EQ(editor_->hexField()->text(), QStringLiteral("090909"));
  EXPECT_EQ(editor_->panel()->hsvColor().saturation, 0);
  timer_.fire();
  EXPECT_EQ(reports_, (std::vector<RgbColor>{{9, 9, 9}}));
}

TEST_F(RgbColorEditorTest, FlushedReportsAtOnceAndRemovedReportsNothing) {
  openPane();
  const auto pick = [this] {
    QTest::mouseClick(editor_->panel()->wheel(), Qt::LeftButton, {},
                      editor_->panel()->wheel()->pointOf(0, 1).toPoint());
  };
  pick();
  // Flushing sends the waiting colour and ends the countdown, so no second report can follow.
  editor_->report().flush();
  EXPECT_EQ(reports_, (std::vector<RgbColor>{{3, 0, 0}}));
  EXPECT_FALSE(timer_.running());

  editor_->setColor({0, 0, 0});
  pick();
  EXPECT_TRUE(timer_.running());
  // Deleting the editor in mid-wait must stop the timer, or its callback would run on a destroyed
  // object. The window forgets a deleted child, so it is not deleted twice.
  delete editor_;
  EXPECT_FALSE(timer_.running());
  EXPECT_EQ(reports_.size(), 1U);
}

}  // namespace
}  // namespace glowmere
