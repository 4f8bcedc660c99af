/*
 * Drives the page's controller, rows and dialogs and compares three views of the result: what the
 * page shows, what the controller holds and what the engine has stored. Scenes are mostly stored
 * before the page opens; a test that stores them later has to call refreshScenes before it looks
 * for their rows. Playing and opening are separate states, activeSceneId and openSceneId, and much
 * of the checking is about when one changes without the other. The global editedScene mirrors the
 * open scene and is read here even after the page is gone.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "bridge/mock_engine.h"
#include "kit/widgets/app_alert.h"
#include "onboarding/onboarding_step.h"
#include "pages/scene_editor/scene_editor.h"
#include "pages/scenes/scenes_page_stand_in.h"

// The Scenes page on the engine stand-in: selecting and playing scenes with the unsaved-changes
// guard, what it opens at start, and the list operations through their rows, menus and dialogs.
namespace glowmere {
namespace {

using testing::PageHarness;
using GuardAnswer = PageHarness::GuardAnswer;

class ScenesPageTest : public testing::ScenesPageStandIn {};

// Runs each table row on the same page: set up the active scene, the open scene and the edits,
// zero the counters, act once, then compare. The guard is also counted when nothing is edited, as
// in the row that plays scene 1 over a clean scene 0 and expects one call. In the last row scene 1
// plays and the edited scene 0 is open; playing scene 0 gives two events, its activation and the
// run of its edits, and no guard call, as the editor stays where it is.
TEST_F(ScenesPageTest, SelectAndPlayAskTheGuardOnlyWhenTheEditorWouldLeaveItsScene) {
  struct Row {
    const char* name;
    int active;  // index of the scene the engine plays before, -1 for none
    int open;    // index of the scene open in the editor, -1 for none
    bool dirty;  // the open scene has unsaved edits
    GuardAnswer answer;
    bool play;  // play the target, else select it
    int target;
    int guardCalls;
    int sceneChanged;  // events the action causes; running the edits is one of them
    int opensAfter;
    int activeAfter;
  };
  // The engine never returns to "no active scene", so the rows without one come first.
  const Row rows[] = {
      {"selecting the open scene asks nothing", -1, 0, true, GuardAnswer::no, false, 0, 0, 0, 0, -1},
      {"selecting another scene, the guard says no", -1, 0, true, GuardAnswer::no, false, 1, 1, 0, 0, -1},
      {"selecting another scene, the guard says yes", -1, 0, true, GuardAnswer::yes, false, 1, 1, 0, 1, -1},
      {"selecting another scene, the guard gives no answer", -1, 0, true, GuardAnswer::none, false, 2, 1, 0,
       2, -1},
      {"playing with nothing open opens the scene", -1, -1, false, GuardAnswer::yes, true, 2, 1, 1, 2, 2},
      {"playing the active scene does nothing", 0, 0, false, GuardAnswer::no, true, 0, 0, 0, 0, 0},
      {"playing the active scene with unsaved edits does nothing", 0, 0, true, GuardAnswer::no, true, 0, 0, 0,
       0, 0},
      {"playing another scene activates it, then opens it", 0, 0, false, GuardAnswer::yes, true, 1, 1, 1, 1,
       1},
      {"playing another scene while edited; Cancel keeps the editor", 0, 0, true, GuardAnswer::no, true, 2, 1,
       1, 0, 2},
      {"playing the open edited scene runs the edits without asking", 1, 0, true, GuardAnswer::no, true, 0, 0,
       2, 0, 0},
  };
  const std::vector<engine::Scene> scenes = storeScenes({"Dawn", "Noon", "Dusk"});
  // Turns a table index into an optional id, so that -1 compares equal to an engine or controller
  // that reports no scene.
  const auto idOf = [&scenes](int index) -> std::optional<std::int64_t> {
    if (index < 0) return std::nullopt;
    return scenes[static_cast<std::size_t>(index)].id();
  };
  openPage();

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Takes back the previous row's answer, so the setup below doesn't run under it.
    harness().clearGuard();
    // Activates only when the engine plays something else, then waits until the controller has
    // heard of it; otherwise that late event could fall into this row's counts.
    if (row.active >= 0 && engineActiveScene() != idOf(row.active)) {
      done(api().qxrootApiSceneSceneActivateById(*idOf(row.active)));
      ASSERT_TRUE(QTest::qWaitFor([&] { return controller().activeSceneId() == idOf(row.active); }));
    }
    // Each row starts from an empty editor, whatever the last one left open, so a row with open at
    // -1 needs no further step.
    done(controller().selectScene(std::nullopt));
    ASSERT_TRUE(opens(std::nullopt));
    // Zeroed here so that the wait below for exactly one event sees the edit's own event and not
    // those of the setup above.
    harness().resetCounts();
    if (row.open >= 0) {
      done(controller().selectScene(idOf(row.open)));
      ASSERT_TRUE(opens(idOf(row.open)));
    }
    if (row.dirty) {
      controller().sceneUpdated(controller().openScene()->copyWith({.name = QStringLiteral("Edited")}), true);
      // An edit of the playing scene is played at once.
      if (row.open == row.active) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness().sceneChangedEvents() == 1; }));
      }
    }
    // The callback asks the engine, not the controller, which scene is active at the moment the
    // guard is called; this is how the order of activation and question is checked.
    std::vector<std::optional<std::int64_t>> activeWhenAsked;
    harness().setGuard(row.answer, [&]() -> QCoro::Task<> {
      activeWhenAsked.push_back(co_await api().qxrootApiSceneSceneActiveSceneId());
    });
    // Zeroed again, since an edit of the playing scene has already produced an event that doesn't
    // belong to the action.
    harness().resetCounts();

    if (row.play) {
      done(controller().activateScene(*idOf(row.target)));
    } else {
      done(controller().selectScene(idOf(row.target)));
    }

    EXPECT_TRUE(opens(idOf(row.opensAfter)));
    // Waits for at least the expected number; the exact comparison comes after another round trip
    // and processEvents, so that one event too many is caught as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness().sceneChangedEvents() >= row.sceneChanged; }));
    EXPECT_EQ(engineActiveScene(), idOf(row.activeAfter));
    // One more round trip: nothing further arrives.
    EXPECT_EQ(engineActiveScene(), idOf(row.activeAfter));
    QCoreApplication::processEvents();
    EXPECT_EQ(harness().sceneChangedEvents(), row.sceneChanged);
    EXPECT_EQ(harness().guardCalls(), row.guardCalls);
    if (row.play && row.guardCalls > 0) {
      // The guard is asked only once the engine plays the new scene.
      ASSERT_EQ(activeWhenAsked.size(), 1U);
      EXPECT_EQ(activeWhenAsked[0], idOf(row.target));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller().activeSceneId() == idOf(row.activeAfter); }));
    // Edits survive only if there were some and the editor kept its scene: with open 0, opensAfter
    // 0 leaves them unsaved, while opensAfter 1 means they are gone.
    EXPECT_EQ(row.dirty && row.opensAfter == row.open, controller().unsavedScene().has_value());
  }
}

TEST_F(ScenesPageTest, TheActiveSceneIsOpenAtStartAndMarkedGreen) {
  const std::vector<engine::Scene> scenes = storeScenes({"Dawn", "Noon"});
  // Activated before the page exists, so the page has to find the active scene by itself while
  // opening.
  done(api().qxrootApiSceneSceneActivateById(scenes[1].id()));

  openPage();

  EXPECT_TRUE(opens(scenes[1].id()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return page_->editorArea()->currentWidget() == page_->editorView(); }));
  EXPECT_EQ(editedScene.value(), controller().openScene());
  EXPECT_EQ(row(scenes[1].id())->playColor(), QColor::fromRgba(SceneRow::kActiveColor));
  EXPECT_TRUE(row(scenes[1].id())->params().selected);
  EXPECT_EQ(row(scenes[0].id())->playColor(), QColor::fromRgba(SceneRow::kInactiveColor));
  EXPECT_EQ(list()->title()->text(), QStringLiteral("Scenes"));
  EXPECT_EQ(row(scenes[0].id())->playButton()->glowAnimation(), nullptr);
}

TEST_F(ScenesPageTest, WithNoSceneTheEditorIsEmptyAndTheAddButtonGlowsWhileTheTutorialAsksForAScene) {
  openPage();
  EXPECT_EQ(page_->editorArea()->currentWidget(), page_->emptyView());
  EXPECT_TRUE(list()->rows().empty());
  struct Step {
    std::optional<OnboardingStep> step;
    bool glows;
  };
  // With no tutorial step the empty list makes the button glow; during the tutorial only the scene
  // step does, not the audio step before it in this list or the fixture step after it.
  for (const Step& step : {Step{std::nullopt, true}, Step{OnboardingStep::audio, false},
                           Step{OnboardingStep::scene, true}, Step{OnboardingStep::addSceneFixture, false}}) {
    SCOPED_TRACE(step.step ? static_cast<int>(*step.step) : -1);
    currentOnboardingStep.setValue(step.step);
    EXPECT_EQ(list()->addButton()->glowAnimation() != nullptr, step.glows);
  }
  // The step is a global value, so it is put back before the play button is checked.
  currentOnboardingStep.setValue(std::nullopt);

  // One scene that nothing plays: its play button glows until it plays.
  const engine::Scene only = storeScenes({"Dawn"})[0];
  // The scene was stored behind the open page's back; without the refresh there would be no row to
  // look up.
  done(controller().refreshScenes());
  EXPECT_EQ(list()->addButton()->glowAnimation(), nullptr);
  EXPECT_NE(row(only.id())->playButton()->glowAnimation(), nullptr);
  clickPlay(only.id());
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller().activeSceneId() == only.id(); }));
  EXPECT_EQ(row(only.id())->playButton()->glowAnimation(), nullptr);
}

TEST_F(ScenesPageTest, ARowDraggedBelowTheLastIsStoredThere) {
  const std::vector<engine::Scene> scenes = storeScenes({"Dawn", "Noon", "Dusk"});
  openPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list()->rows().size() == 3; }));

  // Dropping a row on its own place has to change nothing: the order expected below is that of the
  // second drag alone.
  dragRow(0, 0);
  dragRow(0, 2);

  const std::vector<std::int64_t> moved{scenes[1].id(), scenes[2].id(), scenes[0].id()};
  EXPECT_EQ(rowIds(), moved);
  EXPECT_TRUE(QTest::qWaitFor([&] { return storedIds() == moved; }));
  EXPECT_FALSE(controller().openSceneId().has_value()) << "a drag is not a click";
}

TEST_F(ScenesPageTest, AnOrderTheEngineRefusesIsReadBack) {
  const std::vector<engine::Scene> scenes = storeScenes({"Dawn", "Noon", "Dusk"});
  openPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list()->rows().size() == 3; }));
  // Set once the rows have loaded and before the drag, so the failure meets the reorder that the
  // drag sends.
  api().wire().wire__qxroot__api__testing__inject_failure(
      api().platform().cst_encode_String("scene__scene_reorder"), 0,
      api().platform().cst_encode_String("order refused"));

  dragRow(0, 2);

  const std::vector<std::int64_t> stored{scenes[0].id(), scenes[1].id(), scenes[2].id()};
  // The wait is on the rows, as they have to return to the stored order after the refusal.
  EXPECT_TRUE(QTest::qWaitFor([&] { return rowIds() == stored; }));
  EXPECT_EQ(storedIds(), stored);
}

TEST_F(ScenesPageTest, DeletingTheOpenSceneOpensTheFirstLeftAndTheLastLeavesNothingOpen) {
  const std::vector<engine::Scene> scenes = storeScenes({"Dawn", "Noon", "Dusk"});
  openPage();
  clickRow(scenes[2].id());
  ASSERT_TRUE(opens(scenes[2].id()));

  // Another scene: the editor stays.
  deleteThroughMenu(scenes[1].id());
  ASSERT_TRUE(QTest::qWaitFor([&] { return list()->rows().size() == 2; }));
  EXPECT_EQ(controller().openSceneId(), scenes[2].id());

  // The open scene: the first scene left opens, through the guard.
  harness().setGuard(GuardAnswer::yes);
  // Leaves only the guard call caused by deleting the open scene to be counted.
  harness().resetCounts();
  deleteThroughMenu(scenes[2].id());
  EXPECT_TRUE(opens(scenes[0].id()));
  EXPECT_EQ(harness().guardCalls(), 1);

  // The last scene: nothing is open.
  deleteThroughMenu(scenes[0].id());
  EXPECT_TRUE(opens(std::nullopt));
  EXPECT_TRUE(list()->rows().empty());
  EXPECT_EQ(page_->editorArea()->currentWidget(), page_->emptyView());
  EXPECT_EQ(editedScene.value(), std::nullopt);
  EXPECT_TRUE(storedIds().empty());
}

// Deleting the open scene with unsaved edits asks about them while the scene still exists, once
// the Delete alert has closed; Cancel cancels the delete.
TEST_F(ScenesPageTest, DeletingTheOpenEditedSceneAsksAboutItsEditsFirst) {
  struct Row {
    const char* name;
    const char* button;
    bool deleted;
  };
  const Row rows[] = {
      {"Save", "Save", true},
      {"Don't Save", "Don't Save", true},
      {"Cancel", "Cancel", false},
  };
  // One page serves all three rows, so each has to clean up after itself. No guard answer is set
  // here: the question comes up as a dialog and is answered by clicking its button.
  openPage();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<engine::Scene> scenes = storeScenes({"Doomed", "Kept"});
    done(controller().refreshScenes());
    done(controller().selectScene(scenes[0].id()));
    ASSERT_TRUE(opens(scenes[0].id()));
    SceneEditor* editor = page_->sceneEditor();
    // Edits through the editor's own record, so that the editor itself is dirty when the delete is
    // asked for.
    editor->editor().edit(editor->editor().record().copyWith({.name = QStringLiteral("Edited")}));
    ASSERT_TRUE(editor->editor().dirty());

    deleteThroughMenu(scenes[0].id());
    AppDialog* question = shownDialog();
    EXPECT_EQ(titleOf(question), QStringLiteral("Unsaved Changes"));
    QTest::mouseClick(testing::buttonLabelled(question, QString::fromUtf8(row.button)), Qt::LeftButton);
    ASSERT_TRUE(closes(question));

    if (row.deleted) {
      EXPECT_TRUE(opens(scenes[1].id()));
      done(controller().refreshScenes());
      EXPECT_EQ(rowIds(), (std::vector<std::int64_t>{scenes[1].id()}));
      EXPECT_EQ(storedIds(), (std::vector<std::int64_t>{scenes[1].id()}));
    } else {
      // Cancel should change nothing, so there is no condition to wait for; pending work gets its
      // chance to run before the checks.
      testing::settle();
      EXPECT_EQ(controller().openSceneId(), scenes[0].id());
      EXPECT_TRUE(editor->editor().dirty());
      EXPECT_EQ(storedIds(), (std::vector<std::int64_t>{scenes[0].id(), scenes[1].id()}));
    }
    EXPECT_EQ(testing::openDialog(), nullptr);
    harness().clearGuard();
    // Two scenes are left after Cancel and one otherwise. They must go, because the next row
    // compares complete id lists.
    for (const std::int64_t id : storedIds())
      done(api().qxrootApiSceneSceneDelete(value(api().qxrootApiSceneSceneRead(id))));
    done(controller().selectScene(std::nullopt));
    done(controller().refreshScenes());
  }
}

TEST_F(ScenesPageTest, ClosingThePageClearsTheEditedScene) {
  const engine::Scene only = storeScenes({"Dawn"})[0];
  openPage();
  clickRow(only.id());
  ASSERT_TRUE(opens(only.id()));
  EXPECT_EQ(editedScene.value()->id(), only.id());

  // Dropping the harness takes the page with it, so from here on only the global value may be
  // read.
  harness_.reset();

  EXPECT_EQ(editedScene.value(), std::nullopt);
}

}  // namespace
}  // namespace glowmere
