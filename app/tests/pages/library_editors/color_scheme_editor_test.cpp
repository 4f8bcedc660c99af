/*
 * Exercises the colour scheme editor over one stored scheme: picks on the hue wheel, typed hex
 * colours, undo, both ways of saving, and a change of scheme. A pick first changes only its row; a
 * delayed report then carries it to the editor, where it becomes one history entry and makes the
 * scheme dirty. Tests therefore wait for the report before they undo or save, except where the
 * delay itself is the subject. Two records show where a change went: informed_ holds what the page
 * was told, and storedScheme() reads the store.
 */
#include "pages/library_editors/color_scheme_editor.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "bridge/stand_in_fixture.h"
#include "editors/color_panel.h"
#include "editors/delayed_report.h"
#include "editors/hex_color_field.h"
#include "editors/hue_wheel.h"
#include "editors/pending_reports.h"
#include "editors/rgb_color_editor.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/page_harness.h"

namespace glowmere {
namespace {

using engine::ColorRole;
using engine::EffectColorScheme;
using engine::RgbColor;
using engine::testing::awaitTask;
using testing::buttonLabelled;
using testing::openDialog;

// Belongs to a role that has no row in the editor, so it can be checked only after a save.
const RgbColor kCustom{11, 22, 33};
// The known starting point of the primary row, to which a full undo has to return.
const RgbColor kPrimary{200, 10, 10};

// The colour scheme editor on the engine stand-in, over one stored scheme, in the page harness.
class ColorSchemeEditorTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    const EffectColorScheme created = api().qxrootApiEffectColorEffectColorSchemeCreate();
    // Starts from the created scheme's own roles and replaces two, so the scheme still has an
    // entry for every role it was created with.
    EffectColorScheme::Roles roles = created.roles();
    roles[ColorRole::primary] = kPrimary;
    roles[ColorRole::custom] = kCustom;
    stored_ = created.copyWith({.name = QStringLiteral("Stage"), .roles = roles});
    ASSERT_FALSE(
        engine::testing::awaitVoid(api().qxrootApiEffectColorEffectColorSchemeWrite(stored_)).failure);
    harness_ = std::make_unique<testing::PageHarness>(api(), QLocale(QLocale::English));
    editor_ = new ColorSchemeEditor(
        api(), {.colorScheme = stored_,
                .onChanged = [this](const EffectColorScheme& s) { informed_.push_back(s); }});
    harness_->mount(editor_);
    harness_->clearGuard();
  }
  void TearDown() override {
    // An alert still open is rejected first, while the editor behind it exists.
    if (openDialog()) openDialog()->reject();
    // The editor clears its guard on the navigation holder, which must still be there.
    delete editor_;
    harness_.reset();
    testing::settle();
    EXPECT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  // Looks the scheme up by id, so a changed name or colour does not matter. If it is missing, the
  // test is marked as failed and the fixture's copy is returned, because a function with a result
  // cannot use ASSERT.
  EffectColorScheme storedScheme() {
    auto all = awaitTask(api().qxrootApiEffectColorEffectColorSchemeReadAll());
    EXPECT_FALSE(all.failure);
    for (const EffectColorScheme& scheme : *all.value) {
      if (scheme.id() == stored_.id()) return scheme;
    }
    ADD_FAILURE() << "the scheme is not stored";
    return stored_;
  }

  // Opens the role's colour pane as the user does.
  ColorPanel* openPane(ColorRole role) {
    QWidget* trigger = editor_->rgbEditor(role)->paneBuilder()->trigger();
    const auto shown = ToolPanel::of(trigger);
    // A second pick on the same role finds its pane already open and gets the same panel, without
    // another click on the trigger.
    if (shown && shown->isShown() && editor_->rgbEditor(role)->panel())
      return editor_->rgbEditor(role)->panel();
    QTest::mouseClick(trigger, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([trigger] {
      const auto panel = ToolPanel::of(trigger);
      return panel && panel->isShown();
    }));
    // Can be null when the pane did not open, so callers check it before they use the wheel.
    return editor_->rgbEditor(role)->panel();
  }

  // One tap on the hue wheel, reported 200 ms later as one edit.
  void pickHue(ColorRole role, double hue) {
    ColorPanel* panel = openPane(role);
    ASSERT_NE(panel, nullptr);
    // The count is taken before the click and must grow by exactly one, for example from 0 to 1.
    // On return the edit is in the history, so undo or save can follow at once.
    const std::size_t before = editor_->editor().historySize();
    QTest::mouseClick(panel->wheel(), Qt::LeftButton, {}, panel->wheel()->pointOf(hue, 1).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor_->editor().historySize() == before + 1; }));
  }

  // Needs an unsaved edit, since Save has to be enabled. Writing is asynchronous, so the helper
  // returns only when the editor is no longer dirty; the store can be read after that.
  void pressSave() {
    AppButton* save = editor_->titlePane()->saveButton();
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !editor_->editor().dirty(); }));
  }

  // The scheme as the test wrote it, not updated when the editor saves. Its id is what
  // storedScheme() searches for, so a test that moves to another scheme has to replace it. The
  // empty value only lasts until SetUp.
  EffectColorScheme stored_{QString(), QString(), {}};
  std::unique_ptr<testing::PageHarness> harness_;
  // Created with new and deleted by TearDown, ahead of the harness.
  ColorSchemeEditor* editor_ = nullptr;
  // Schemes reported through onChanged, in order of arrival.
  std::vector<EffectColorScheme> informed_;
};

TEST_F(ColorSchemeEditorTest, ListsSixRolesAndSavesCustomUnchanged) {
  std::vector<ColorRole> listed;
  for (const auto& [role, editor] : editor_->rgbEditors()) listed.push_back(role);
  // Checks order as well as content. The custom role is absent here, yet the save below must carry
  // it along.
  EXPECT_EQ(listed, (std::vector<ColorRole>{ColorRole::primary, ColorRole::secondary, ColorRole::tertiary,
                                            ColorRole::strobe, ColorRole::spot, ColorRole::wash}));
  EXPECT_EQ(editor_->rgbEditor(ColorRole::primary)->color(), kPrimary);

  pickHue(ColorRole::secondary, 120);
  EXPECT_TRUE(informed_.empty()) << "an edit does not inform the page";
  pressSave();

  const EffectColorScheme saved = storedScheme();
  EXPECT_EQ(saved.roles().at(ColorRole::custom), kCustom);
  EXPECT_EQ(saved.roles().at(ColorRole::primary), kPrimary);
  // Compared with the row's colour and not with one computed from hue 120, because the click lands
  // on a whole pixel and may give a slightly different hue.
  EXPECT_EQ(saved.roles().at(ColorRole::secondary), editor_->rgbEditor(ColorRole::secondary)->color());
  // One save informs the page once, with the same colours that were stored.
  ASSERT_EQ(informed_.size(), 1U);
  EXPECT_EQ(informed_.front().roles(), saved.roles());
}

TEST_F(ColorSchemeEditorTest, TwoPrimaryEditsComeBackOneUndoAtATime) {
  pickHue(ColorRole::primary, 120);
  const RgbColor first = editor_->colorScheme().roles().at(ColorRole::primary);
  pickHue(ColorRole::primary, 240);
  // The two picks have to differ, or the first undo could not be told from no change at all.
  ASSERT_NE(editor_->colorScheme().roles().at(ColorRole::primary), first);

  // The history runs from the starting colour to the first pick to the second, so the first undo
  // shows the first pick and the next one the starting colour.
  QTest::mouseClick(editor_->titlePane()->undoButton(), Qt::LeftButton);
  EXPECT_EQ(editor_->rgbEditor(ColorRole::primary)->color(), first);
  QTest::mouseClick(editor_->titlePane()->undoButton(), Qt::LeftButton);
  EXPECT_EQ(editor_->rgbEditor(ColorRole::primary)->color(), kPrimary);
  EXPECT_FALSE(editor_->titlePane()->undoButton()->isEnabled());
  // Going back to the starting colour by undo does not count as saved: nothing is left to undo,
  // but Save stays available.
  EXPECT_TRUE(editor_->titlePane()->saveButton()->isEnabled());
  EXPECT_TRUE(informed_.empty());
}

TEST_F(ColorSchemeEditorTest, ContinuousDragIsOneUndoEntry) {
  ColorPanel* panel = openPane(ColorRole::wash);
  ASSERT_NE(panel, nullptr);
  HueWheel* wheel = panel->wheel();
  QTest::mousePress(wheel, Qt::LeftButton, {}, wheel->pointOf(0, 1).toPoint());
  // Ten moves, from 20 to 200 in steps of 20, all while the button is held. Each may change the
  // row's colour, but together they have to end up as one report.
  for (double hue = 20; hue <= 200; hue += 20) QTest::mouseMove(wheel, wheel->pointOf(hue, 1).toPoint());
  QTest::mouseRelease(wheel, Qt::LeftButton, {}, wheel->pointOf(200, 1).toPoint());
  RgbColorEditor* row = editor_->rgbEditor(ColorRole::wash);
  // The history is counted only after the countdown has ended; before that the drag would not be
  // in it yet.
  ASSERT_TRUE(QTest::qWaitFor([row] { return !row->report().pending(); }));
  EXPECT_EQ(editor_->editor().historySize(), 1U);
  EXPECT_EQ(editor_->colorScheme().roles().at(ColorRole::wash), row->color());
}

TEST_F(ColorSchemeEditorTest, TapInTheLeftAreaHidesTheColourPane) {
  QWidget* trigger = editor_->rgbEditor(ColorRole::spot)->paneBuilder()->trigger();
  openPane(ColorRole::spot);
  QWidget* area = editor_->previewArea();
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(5, area->height() - 5));
  // The pane counts as hidden both when no panel is found for the trigger and when one is found
  // but not shown.
  EXPECT_TRUE(QTest::qWaitFor([trigger] {
    const auto panel = ToolPanel::of(trigger);
    return !panel || !panel->isShown();
  }));
}

TEST_F(ColorSchemeEditorTest, AlertSaveWritesWithoutInformingThePage) {
  pickHue(ColorRole::tertiary, 60);
  const RgbColor edited = editor_->colorScheme().roles().at(ColorRole::tertiary);
  ASSERT_TRUE(harness_->navigation().navigationGuard);
  // Calls the guard the editor has installed, as a navigation would. The task stays suspended
  // until the alert is answered, so it is kept and finished afterwards.
  auto leaving = harness_->navigation().navigationGuard();
  AppDialog* alert = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&alert] { return (alert = openDialog()) != nullptr; }));
  QTest::mouseClick(buttonLabelled(alert, QStringLiteral("Save")), Qt::LeftButton);
  ASSERT_TRUE(testing::finishes(leaving));
  EXPECT_EQ(storedScheme().roles().at(ColorRole::tertiary), edited);
  // Differs from Save in the title pane, which informs the page once: saving on the way out only
  // writes.
  EXPECT_TRUE(informed_.empty());
}

// Selecting another scheme right after a colour change: the change is asked about and stored
// before the switch, and its countdown does not land on the scheme selected next.
TEST_F(ColorSchemeEditorTest, AColourChangeStillWaitingIsSettledBeforeAnotherSchemeIsSelected) {
  ColorPanel* panel = openPane(ColorRole::spot);
  ASSERT_NE(panel, nullptr);
  // Clicks the wheel directly, because pickHue() would wait until the report had arrived, and this
  // test needs it still pending.
  QTest::mouseClick(panel->wheel(), Qt::LeftButton, {}, panel->wheel()->pointOf(90, 1).toPoint());
  ASSERT_TRUE(editor_->pendingReports().any());
  // The row already has the new colour while the editor is still clean. The alert below can
  // therefore come only if the request to leave settles the waiting report first.
  ASSERT_FALSE(editor_->editor().dirty());
  const RgbColor picked = editor_->rgbEditor(ColorRole::spot)->color();

  auto leaving = harness_->navigation().requestNavigation();
  AppDialog* alert = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&alert] { return (alert = openDialog()) != nullptr; }));
  QTest::mouseClick(buttonLabelled(alert, QStringLiteral("Save")), Qt::LeftButton);
  ASSERT_TRUE(testing::finishes(leaving));
  EXPECT_EQ(storedScheme().roles().at(ColorRole::spot), picked);

  const EffectColorScheme other = api().qxrootApiEffectColorEffectColorSchemeCreate();
  // Another id means another scheme: the editor must start over with no pending report, no history
  // and no edit, so nothing from the earlier pick can change the new scheme.
  editor_->setParams({.colorScheme = other});
  EXPECT_FALSE(editor_->pendingReports().any());
  EXPECT_FALSE(editor_->rgbEditor(ColorRole::spot)->report().pending());
  EXPECT_FALSE(editor_->editor().dirty());
  EXPECT_FALSE(editor_->editor().canUndo());
  EXPECT_EQ(editor_->colorScheme(), other);
}

// A colour typed into a row's hex field reaches the editor however the user leaves the field: Save
// becomes available, and leaving the page asks about it as about any edit.
TEST_F(ColorSchemeEditorTest, AHexColourTypedIntoARowReachesTheEditorWhicheverWayTheFieldIsLeft) {
  // The value of the text typed below: 00FF00 is red 0, green 255, blue 0.
  const RgbColor green{0, 255, 0};
  struct Row {
    const char* name;
    std::function<void(QWidget* field)> leave;
    // Whether the editor then holds the colour as an unsaved edit; otherwise the store has it.
    bool unsaved;
  };
  // The first two ways leave the edit unsaved in the editor. The third answers the alert with
  // Save, so the colour is then looked for in the store.
  const std::vector<Row> rows = {
      {"Enter", [](QWidget* field) { QTest::keyClick(field, Qt::Key_Return); }, true},
      {"a click in the left area",
       [this](QWidget*) {
         QWidget* area = editor_->previewArea();
         QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(5, area->height() - 5));
       },
       true},
      {"leaving the page",
       [this](QWidget*) {
         auto leaving = harness_->navigation().requestNavigation();
         AppDialog* alert = nullptr;
         ASSERT_TRUE(QTest::qWaitFor([&alert] { return (alert = openDialog()) != nullptr; }));
         QTest::mouseClick(buttonLabelled(alert, QStringLiteral("Save")), Qt::LeftButton);
         ASSERT_TRUE(testing::finishes(leaving));
       },
       false},
  };
  QWidget* window = harness_->window();
  // A widget has keyboard focus only in an active window, and the loop waits for the hex field to
  // get it.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row on a scheme of its own, nothing edited yet.
    stored_ =
        api().qxrootApiEffectColorEffectColorSchemeCreate().copyWith({.name = QStringLiteral("Sunset")});
    ASSERT_FALSE(
        engine::testing::awaitVoid(api().qxrootApiEffectColorEffectColorSchemeWrite(stored_)).failure);
    // Loading a scheme with a new id drops the unsaved green of the row before, so the editor is
    // clean again when typing starts.
    editor_->setParams({.colorScheme = stored_});
    // The cast is not checked at run time, so it relies on the hex box holding a QLineEdit.
    auto* field = static_cast<QLineEdit*>(editor_->rgbEditor(ColorRole::primary)->hexField()->box()->field());
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
    // Selects the present text so that the typed digits replace it and are not added to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("00FF00"));
    ASSERT_EQ(field->text(), QStringLiteral("00FF00"));
    // Typing alone must not reach the editor; only leaving the field does, which is what each row
    // then tries.
    EXPECT_FALSE(editor_->editor().dirty());

    row.leave(field);
    if (row.unsaved) {
      // The edit may arrive a little after the field is left, so this waits where the store check
      // below does not: there the save has already finished.
      EXPECT_TRUE(QTest::qWaitFor([this] { return editor_->editor().dirty(); }));
      EXPECT_EQ(editor_->colorScheme().roles().at(ColorRole::primary), green);
      EXPECT_TRUE(editor_->titlePane()->saveButton()->isEnabled());
    } else {
      EXPECT_EQ(storedScheme().roles().at(ColorRole::primary), green);
    }
  }
}

TEST_F(ColorSchemeEditorTest, RenameFromTheLibraryKeepsTheEdits) {
  pickHue(ColorRole::strobe, 300);
  const EffectColorScheme edited = editor_->colorScheme();
  // Same id, new name, and the old stored colours. The editor must take over only the name: the
  // strobe edit stays and the scheme remains dirty, unlike when a scheme with another id is set.
  editor_->setParams({.colorScheme = stored_.copyWith({.name = QStringLiteral("Club")}),
                      .onChanged = [this](const EffectColorScheme& s) { informed_.push_back(s); }});
  EXPECT_EQ(editor_->colorScheme().roles(), edited.roles());
  EXPECT_EQ(editor_->titlePane()->nameLabel()->text(), QStringLiteral("Club"));
  EXPECT_EQ(editor_->colorScheme().name(), QStringLiteral("Club"));
  EXPECT_TRUE(editor_->editor().dirty());
}

}  // namespace
}  // namespace glowmere
