/*
 * Checks where a tool panel's pane opens, how far it can be moved and who can close it. The
 * clamping rule is first tested alone on plain rectangles, then through real panes in a 600 by 400
 * window. There a builder sits in the area at a fixed place, its trigger leads to its panel, and
 * showing the panel creates a pane that is placed at the trigger and kept inside the bounds. The
 * controller test adds the rule that panes opened through one controller replace each other.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

#include "kit/widgets/nearest_ancestor.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"
#include "kit/widgets/tool_panel_controller.h"

namespace glowmere {
namespace {

TEST(ClampPanePosition, KeepsThePaneInsideItsBounds) {
  struct Row {
    const char* name;
    QPointF p;
    std::optional<QRectF> bounds;
    QSizeF size;
    QPointF expected;
  };
  const QRectF bounds(10, 20, 400, 300);  // right 410, bottom 320
  // The furthest position is the far edge less the pane's size: 410 - 200 = 210 across and 320 -
  // 250 = 70 down. A pane 400 tall would get 320 - 400 = -80, above the top at 20; the top and
  // left edges win then, so the title bar side stays in view.
  const Row rows[] = {
      {"inside", {50, 60}, bounds, {200, 250}, {50, 60}},
      {"near the right edge", {300, 60}, bounds, {200, 250}, {210, 60}},
      {"beyond the left and top", {-40, -5}, bounds, {200, 250}, {10, 20}},
      {"beyond the bottom", {50, 500}, bounds, {200, 250}, {50, 70}},
      {"taller than the bounds", {50, 100}, bounds, {170, 400}, {50, 20}},
      {"wider than the bounds", {100, 30}, bounds, {500, 100}, {10, 30}},
      {"no bounds", {-40, 900}, std::nullopt, {200, 250}, {-40, 900}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(clampPanePosition(row.p, row.bounds, row.size), row.expected);
  }
}

// A window filled by one plain area, in which each test places its builders by hand. Builders go
// in before showWindow(), so they appear together with the window.
class ToolPanelTest : public ::testing::Test {
 protected:
  ToolPanelTest() {
    window_.resize(600, 400);
    area_ = new QWidget;
    auto* layout = new QVBoxLayout(&window_);
    // Without margins the area starts at the window's corner, so positions in the area and in the
    // window are the same numbers.
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the area a child of the window, which owns and deletes it from here on.
    layout->addWidget(area_);
  }

  ToolPanelBuilder* addBuilder(QPoint at, QWidget* bounds, QSize size = {200, 250}) {
    auto* builder =
        new ToolPanelBuilder({QStringLiteral("Colour"), [] { return new QLabel(QStringLiteral("picker")); },
                              [] { return new QLabel(QStringLiteral("swatch")); }, bounds,
                              static_cast<double>(size.width()), static_cast<double>(size.height())},
                             area_);
    // The area has no layout of its own, so this geometry stays as set when the window is resized.
    builder->setGeometry(QRect(at, QSize(40, 20)));
    return builder;
  }

  void showWindow() {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  QWidget window_;
  QWidget* area_ = nullptr;
};

TEST_F(ToolPanelTest, OpensAtTheTriggerClampedAndFollowsAWindowResize) {
  ToolPanelBuilder* builder = addBuilder({500, 50}, area_);
  showWindow();
  ToolPanel::of(builder->trigger())->show();
  ASSERT_TRUE(builder->panel()->isShown());
  // The pane is 200 by 250: across, 500 is cut to 600 - 200 = 400; down, 50 + 250 still fits into
  // 400.
  EXPECT_EQ(builder->pane()->pos(), QPoint(400, 50));

  window_.resize(450, 250);
  // The layout passes the new size on to the area, and the pane follows, while events are handled.
  QCoreApplication::processEvents();
  // Now 450 - 200 = 250 across, and 250 - 250 = 0 down, as the pane is exactly as tall as the
  // window.
  EXPECT_EQ(builder->pane()->pos(), QPoint(250, 0));
}

// The pane is a child of the window, away from the builder: lookups from inside it continue at
// the builder, so holders above the builder are found.
TEST_F(ToolPanelTest, LookupsFromInsideThePaneContinueAtItsBuilder) {
  auto* holder = new QGroupBox(area_);
  holder->setGeometry(0, 0, 300, 200);
  ToolPanelBuilder* builder = addBuilder({10, 10}, area_);
  builder->setParent(holder);
  showWindow();
  ToolPanel::of(builder->trigger())->show();
  ASSERT_NE(builder->pane(), nullptr);
  auto* content = builder->pane()->findChild<QLabel*>();
  ASSERT_NE(content, nullptr);
  // By Qt's parent chain alone the group box can't be reached from the content, so the two lookups
  // below succeed only by going over to the builder.
  EXPECT_FALSE(holder->isAncestorOf(content));
  EXPECT_EQ(nearestAncestor<QGroupBox>(content), holder);
  EXPECT_EQ(nearestAncestor<ToolPanelBuilder>(content), builder);
}

TEST_F(ToolPanelTest, TheTitleBarDragStopsAtTheEdges) {
  ToolPanelBuilder* builder = addBuilder({100, 50}, area_);
  showWindow();
  builder->panel()->show();
  auto* title = builder->pane()->findChild<QWidget*>(QStringLiteral("toolPanelTitleBar"));
  ASSERT_TRUE(title);
  QTest::mousePress(title, Qt::LeftButton, {}, {50, 10});
  QTest::mouseMove(title, {-150, 5});
  // The pointer moves by (-200, -5) from where it was pressed. The pane starts at (100, 50), so it
  // would land at (-100, 45); only the x is stopped, at 0.
  EXPECT_EQ(builder->pane()->pos(), QPoint(0, 45));
  QTest::mouseRelease(title, Qt::LeftButton, {}, {-150, 5});
}

TEST_F(ToolPanelTest, AControllerKeepsOnePaneOpenAndSurvivesAClosedPane) {
  ToolPanelBuilder* first = addBuilder({10, 10}, area_);
  ToolPanelBuilder* second = addBuilder({60, 10}, area_);
  ToolPanelBuilder* independent = addBuilder({110, 10}, area_);
  showWindow();
  ToolPanelController controller;
  // Opened without the controller, so the controller must leave it alone when it swaps the other
  // two.
  independent->panel()->show();
  controller.show(first->trigger());
  controller.show(second->trigger());
  EXPECT_FALSE(first->panel()->isShown());
  EXPECT_TRUE(second->panel()->isShown());
  EXPECT_TRUE(independent->panel()->isShown());

  // The close button shuts the pane without telling the controller, whose next show() must still
  // work.
  QTest::mouseClick(second->pane()->findChild<QWidget*>(QStringLiteral("toolPanelClose")), Qt::LeftButton);
  EXPECT_FALSE(second->panel()->isShown());
  controller.show(first->trigger());
  EXPECT_TRUE(first->panel()->isShown());
  controller.hide();
  EXPECT_FALSE(first->panel()->isShown());
  delete first;
  // The controller last showed the panel just deleted; this call passes if it doesn't touch it.
  controller.hide();
}

TEST_F(ToolPanelTest, AbsentBoundsLeaveThePaneAtTheTrigger) {
  auto* gone = new QWidget(area_);
  ToolPanelBuilder* builder = addBuilder({500, 300}, gone);
  // The bounds go away after the builder was given them and before the pane opens. Clamped to the
  // window, the pane would open at (400, 150); with no bounds left it stays at the trigger.
  delete gone;
  showWindow();
  builder->panel()->show();
  EXPECT_EQ(builder->pane()->pos(), QPoint(500, 300));
  QLabel orphan;
  // A widget with no tool panel above it is an error of the caller, reported by throwing and not
  // by a null result.
  EXPECT_THROW(ToolPanel::of(&orphan), std::logic_error);
}

}  // namespace
}  // namespace glowmere
