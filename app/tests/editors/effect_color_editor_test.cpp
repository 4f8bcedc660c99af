#include "editors/effect_color_editor.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vector>

#include "bridge/stand_in_fixture.h"
#include "editors/color_reference_panel.h"
#include "editors/color_test_support.h"
#include "editors/pending_reports.h"
#include "editors/selectable_color_box.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"
#include "kit/widgets/tool_panel_controller.h"

namespace glowmere {
namespace {

using engine::ColorModifier;
using engine::ColorReference;
using engine::ColorRole;
using engine::EffectColor;

// The editor on a scheme of the engine stand-in, its report countdown run out by hand.
class EffectColorEditorTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // Must succeed before open(), which asks the engine for a colour scheme. A fatal failure here
    // also keeps the test body from running.
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 400);
  }
  void TearDown() override {
    // The window goes first, with the editor in it, so no editor is left when the engine shuts
    // down.
    window_.reset();
    EXPECT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  // The ASSERT at the end leaves only this helper; the calling test would still run on.
  void open(const EffectColor& color) {
    editor_ = new EffectColorEditor(
        api(), api().qxrootApiEffectColorEffectColorSchemeCreate(), color,
        [this](const EffectColor& c) { reports_.push_back(c); }, &controller_, window_.get(), window_.get(),
        std::make_unique<testing::ManualTimer>(timer_));
    editor_->setGeometry(10, 10, 250, 30);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Opens the role menu and picks the role's entry.
  void pick(ColorRole role) {
    AppDropDown<ColorRole>* roles = editor_->roles();
    QTest::mouseClick(roles->button(), Qt::LeftButton, {}, roles->button()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([roles] { return roles->isOpen(); }));
    // Finds the entry by the role's numeric value, so the menu must list the roles in enum order.
    // Triggering an action by hand does not close its menu, hence the hide first.
    QAction* action = roles->menu()->actions().at(static_cast<int>(role));
    roles->menu()->hide();
    action->trigger();
  }

  void openPane() {
    QWidget* trigger = editor_->paneBuilder()->trigger();
    QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
    EXPECT_TRUE(ToolPanel::of(trigger)->isShown());
  }

  std::unique_ptr<QWidget> window_;
  ToolPanelController controller_;
  // Lives in the fixture and not in the editor, so a test can still read it after deleting the
  // editor.
  testing::ManualTimer::State timer_;
  std::vector<EffectColor> reports_;
  EffectColorEditor* editor_ = nullptr;
};

// The colour is already a custom one, yet picking custom again replaces {1, 2, 3} with the grey
// {158, 158, 158}.
TEST_F(EffectColorEditorTest, RePickingCustomGivesTheGreyAfterTheDelay) {
  open(EffectColor::rgbColor({1, 2, 3}));
  pick(ColorRole::custom);
  EXPECT_TRUE(reports_.empty());
  timer_.fire();
  EXPECT_EQ(reports_, std::vector<EffectColor>{EffectColor::rgbColor({158, 158, 158})});
}

TEST_F(EffectColorEditorTest, RePickingARoleDropsTheModifierAndTwoQuickPicksReportTheSecond) {
  open(EffectColor::colorReference(ColorReference(ColorRole::wash, ColorModifier{0.5, 0.1, 120})));
  pick(ColorRole::wash);
  // The editor's own colour changes with the pick, before the countdown has run; only the report
  // waits.
  EXPECT_EQ(editor_->color(), EffectColor::colorReference(ColorReference(ColorRole::wash)));
  pick(ColorRole::spot);
  timer_.fire();
  EXPECT_EQ(reports_, std::vector<EffectColor>{EffectColor::colorReference(ColorReference(ColorRole::spot))});
  // Each pick started the countdown, but one firing gave one report, with the later role.
  EXPECT_EQ(timer_.starts, 2);
}

TEST_F(EffectColorEditorTest, PaneKindFollowsTheColourAndAModificationIsReportedAtOnce) {
  open(EffectColor::colorReference(ColorReference(ColorRole::custom)));
  openPane();
  // A reference to the custom role opens a pane without the reference panel; after the pick of
  // primary the same click must bring it.
  EXPECT_EQ(window_->findChild<ColorReferencePanel*>(), nullptr);

  pick(ColorRole::primary);
  openPane();
  auto* panel = window_->findChild<ColorReferencePanel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->swatch(ModifierSwatch::none, 0)->marked());
  QTest::mouseClick(panel->swatch(ModifierSwatch::triad1, 2), Qt::LeftButton, {}, QPoint(10, 10));
  // Only the swatch click has reported so far, and its colour already carries the picked role
  // together with the hue of 120.
  ASSERT_EQ(reports_.size(), 1U);
  const auto& reference = std::get<engine::EffectColor_ColorReference>(reports_[0].variant()).field0;
  EXPECT_EQ(reference.role(), ColorRole::primary);
  EXPECT_EQ(reference.modifier()->hue, 120);
  // The role pick is still waiting and then reports the colour of that moment.
  timer_.fire();
  EXPECT_EQ(reports_.size(), 2U);
  EXPECT_EQ(reports_[1], reports_[0]);
}

TEST_F(EffectColorEditorTest, AWaitingRolePickIsDeliveredByItsHolder) {
  auto* holder = new PendingReports(window_.get());
  open(EffectColor::rgbColor({1, 2, 3}));
  pick(ColorRole::strobe);
  ASSERT_TRUE(holder->any());
  holder->flushAll();
  ASSERT_EQ(reports_.size(), 1U);
  EXPECT_EQ(std::get<engine::EffectColor_ColorReference>(reports_[0].variant()).field0.role(),
            ColorRole::strobe);
  // The flush also ends the countdown, so the same pick cannot be reported a second time.
  EXPECT_FALSE(timer_.running());
}

TEST_F(EffectColorEditorTest, RemovedWhileWaitingReportsNothing) {
  open(EffectColor::rgbColor({1, 2, 3}));
  pick(ColorRole::strobe);
  // A deleted QWidget leaves its parent's child list, so resetting the window in TearDown does not
  // delete the editor twice.
  delete editor_;
  EXPECT_FALSE(timer_.running());
  EXPECT_TRUE(reports_.empty());
}

}  // namespace
}  // namespace glowmere
