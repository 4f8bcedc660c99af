#include "editors/pending_reports.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "editors/color_panel.h"
#include "editors/color_test_support.h"
#include "editors/hue_wheel.h"
#include "editors/rgb_color_editor.h"
#include "kit/widgets/tool_panel_builder.h"
#include "kit/widgets/tool_panel_controller.h"

// A colour editor's waiting report under holders of pending reports: registered with the nearest,
// delivered or dropped by it, and gone from it when it runs out or its editor goes away.
namespace glowmere {
namespace {

using engine::RgbColor;

class PendingReportsTest : public ::testing::Test {
 protected:
  PendingReportsTest() {
    window_.resize(400, 400);
    middle_ = new QWidget(&window_);
    middle_->setGeometry(0, 0, 400, 400);
    editor_ = new RgbColorEditor(
        {1, 2, 3}, [this](const RgbColor& c) { reports_.push_back(c); }, controller_, &window_, middle_,
        std::make_unique<testing::ManualTimer>(timer_));
    editor_->setGeometry(10, 10, 200, 30);
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // An edit on the colour pane's wheel, which the editor reports after its delay.
  void edit() {
    QWidget* trigger = editor_->paneBuilder()->trigger();
    if (!editor_->panel()) QTest::mouseClick(trigger, Qt::LeftButton, {}, QPoint(5, 5));
    HueWheel* wheel = editor_->panel()->wheel();
    QTest::mouseClick(wheel, Qt::LeftButton, {}, wheel->pointOf(0, 1).toPoint());
  }

  std::vector<RgbColor> reports_;
  testing::ManualTimer::State timer_;
  ToolPanelController controller_;
  QWidget window_;
  QWidget* middle_;
  RgbColorEditor* editor_;
};

TEST_F(PendingReportsTest, TheNearestHolderDeliversOrDropsAWaitingReport) {
  auto* outer = new PendingReports(&window_);
  auto* holder = new PendingReports(middle_);
  QSignalSpy changes(holder, &PendingReports::anyChanged);
  edit();
  EXPECT_TRUE(holder->any());
  EXPECT_FALSE(outer->any());
  edit();
  EXPECT_EQ(changes.count(), 1);

  holder->flushAll();
  EXPECT_EQ(reports_, (std::vector<RgbColor>{{3, 0, 0}}));
  EXPECT_FALSE(timer_.running());
  EXPECT_FALSE(holder->any());
  ASSERT_EQ(changes.count(), 2);
  EXPECT_EQ(changes.at(1).at(0).toBool(), false);

  editor_->setColor({0, 0, 0});
  edit();
  holder->cancelAll();
  EXPECT_FALSE(timer_.running());
  EXPECT_FALSE(holder->any());
  EXPECT_EQ(reports_.size(), 1U);

  // Run out on its own, it leaves the holder too.
  edit();
  timer_.fire();
  EXPECT_EQ(reports_.size(), 2U);
  EXPECT_FALSE(holder->any());
}

TEST_F(PendingReportsTest, AnEditorRemovedWhileWaitingLeavesItsHolderAndCallsNobody) {
  auto* holder = new PendingReports(&window_);
  edit();
  ASSERT_TRUE(holder->any());
  delete editor_;
  EXPECT_FALSE(holder->any());
  holder->flushAll();
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PendingReportsTest, WithoutAHolderTheReportOnlyWaitsForItsDelay) {
  EXPECT_EQ(PendingReports::nearest(editor_), nullptr);
  edit();
  EXPECT_TRUE(editor_->report().pending());
  timer_.fire();
  EXPECT_EQ(reports_, (std::vector<RgbColor>{{3, 0, 0}}));
}

}  // namespace
}  // namespace glowmere
