/*
 * Drives the create-scene dialog with synthetic clicks and keys through its name, colour scheme
 * and fixture stages, then compares the widgets with what the engine has stored. A test that needs
 * schemes or fixtures stores them before openPage, opens the dialog from the list and leaves the
 * name stage through enterName. The dialog fills its lists asynchronously, so tests wait for rows
 * or a selection before they press Next. Opening the dialog also sets dialog_, which the closing
 * checks read afterwards.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <vector>

#include "editors/color_scheme_preview.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/plain_text_support.h"
#include "pages/scenes/create_scene_dialog.h"
#include "pages/scenes/scenes_page_stand_in.h"

// The create-scene dialog opened by the scene list's add button, on the engine stand-in: its three
// stages, what it stores, and Create pressed twice or again after a failure.
namespace glowmere {
namespace {

class CreateSceneDialogTest : public testing::ScenesPageStandIn {
 protected:
  // Stores colour schemes with these names, in this order.
  std::vector<engine::EffectColorScheme> storeSchemes(const std::vector<QString>& names) {
    std::vector<engine::EffectColorScheme> schemes;
    for (const QString& name : names) {
      // The scheme must be written before it counts as stored; done() waits for that write, so the
      // schemes reach the engine one after another.
      schemes.push_back(api().qxrootApiEffectColorEffectColorSchemeCreate().copyWith({.name = name}));
      done(api().qxrootApiEffectColorEffectColorSchemeWrite(schemes.back()));
    }
    // Answers the engine's list rather than the local copies, so that schemes[0] and schemes[1]
    // can be compared with the dialog's rows by index.
    return value(api().qxrootApiEffectColorEffectColorSchemeReadAll());
  }

  // Stores fixtures with these names; answers every stored fixture in the engine's order.
  std::vector<engine::Fixture> storeFixtures(const std::vector<QString>& names) {
    for (const QString& name : names)
      done(api().qxrootApiFixtureFixtureWrite(api().qxrootApiFixtureFixtureCreate(name)));
    // Callers compare by index with this answer and not with the names they passed, because the
    // engine's order need not be the order of writing.
    return value(api().qxrootApiFixtureFixtureAll());
  }

  // Presses the list's add button and answers the dialog it opens.
  CreateSceneDialog* openDialogFromList() {
    QTest::mouseClick(list()->addButton(), Qt::LeftButton, {}, list()->addButton()->rect().center());
    // Kept for closes(dialog_) and the Cancel lookup; a test must come through here before it uses
    // dialog_.
    dialog_ = shownDialog();
    auto* content = dialog_->findChild<CreateSceneDialog*>();
    // Throws because ASSERT macros need a function that returns void; GoogleTest reports the
    // exception as a failure of the running test.
    if (!content) throw std::runtime_error("the dialog is not the create-scene dialog");
    return content;
  }

  // Reads the button's parameters, where a missing onPressed handler means disabled;
  // QWidget::isEnabled() is not consulted.
  static bool enabled(AppButton* button) { return static_cast<bool>(button->params().onPressed); }

  // Enter where the dialog's focus is; the keys go to it directly, so the window need not be active
  // while other test programs share the display.
  static void pressEnter(CreateSceneDialog* content) {
    QWidget* focus = content->window()->focusWidget();
    QTest::keyClick(focus ? focus : content, Qt::Key_Return);
  }

  // Sends the click without asking enabled() first, so a test can also press Create while the
  // dialog is already finishing.
  static void press(AppButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  // Types the name and moves on with Enter; answers once the scheme stage shows.
  static void enterName(CreateSceneDialog* content, const QString& name) {
    // Sends one key press and release per character, so the field sees the name as typed input and
    // not as a text set from code.
    QTest::keyClicks(content->nameField()->field(), name);
    pressEnter(content);
    // Waits for the name stage to end and not for the scheme stage to appear: if one Enter skipped
    // ahead to the fixtures, the wait would still end and the next check would name the wrong
    // stage. A failed ASSERT here leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(QTest::qWaitFor([content] { return content->stage() != CreateSceneStage::name; }));
    // The one Enter moved one stage: the scheme stage's Next was not pressed with it.
    ASSERT_EQ(content->stage(), CreateSceneStage::colorScheme);
  }

  static void tap(QWidget* row) {
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
  }

  // Goes to the engine's wire layer directly, with both strings encoded by the platform. The retry
  // test relies on the failure striking once: its second Create succeeds although nothing
  // withdraws the injection.
  void injectFailure(const char* operation, const QString& message) {
    api().wire().wire__qxroot__api__testing__inject_failure(api().platform().cst_encode_String(operation), 0,
                                                            api().platform().cst_encode_String(message));
  }

  // Not owned here, and null until openDialogFromList runs. A test that opens several dialogs
  // finds only the latest one.
  AppDialog* dialog_ = nullptr;
};

TEST_F(CreateSceneDialogTest, ANameIsNeededAndAnEmptyLibraryLeavesOnlyCancel) {
  openPage();
  CreateSceneDialog* content = openDialogFromList();
  EXPECT_EQ(content->stage(), CreateSceneStage::name);
  EXPECT_EQ(content->window()->focusWidget(), content->nameField()->field());
  EXPECT_FALSE(enabled(content->primaryButton()));
  pressEnter(content);
  // Lets anything the key press queued run first; without it a delayed move to the next stage
  // would go unnoticed by the check below.
  QCoreApplication::processEvents();
  EXPECT_EQ(content->stage(), CreateSceneStage::name) << "Enter moved on without a name";

  QTest::keyClicks(content->nameField()->field(), QStringLiteral("x"));
  EXPECT_TRUE(enabled(content->primaryButton()));
  // Takes the name back to empty, which shows that the button follows the text in both directions
  // and does not stay enabled after the first character.
  QTest::keyClick(content->nameField()->field(), Qt::Key_Backspace);
  EXPECT_FALSE(enabled(content->primaryButton()));

  enterName(content, QStringLiteral("Evening"));
  // The library holds no scheme: the list stays empty and Next disabled.
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->colorSchemesRead(); }));
  EXPECT_TRUE(content->schemeRows().empty());
  EXPECT_FALSE(content->selectedColorScheme().has_value());
  EXPECT_FALSE(enabled(content->primaryButton()));
  pressEnter(content);
  EXPECT_EQ(content->stage(), CreateSceneStage::colorScheme);

  QTest::mouseClick(testing::buttonLabelled(dialog_, QStringLiteral("Cancel")), Qt::LeftButton);
  EXPECT_TRUE(closes(dialog_));
  // Passing the name stage must not store anything: a cancelled dialog leaves the engine without a
  // scene.
  EXPECT_TRUE(storedIds().empty());
}

TEST_F(CreateSceneDialogTest, TheStoredSceneHasTheCheckedFixturesInRowOrderAndOpens) {
  const std::vector<engine::EffectColorScheme> schemes = storeSchemes({"Warm", "Cold"});
  const std::vector<engine::Fixture> fixtures = storeFixtures({"Door", "Bar", "Stage"});
  openPage();
  CreateSceneDialog* content = openDialogFromList();
  enterName(content, QStringLiteral("Evening"));

  // The first scheme is chosen as soon as the list arrives.
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->schemeRows().size() == 2; }));
  ASSERT_TRUE(content->selectedColorScheme().has_value());
  EXPECT_EQ(content->selectedColorScheme()->id(), schemes[0].id());
  EXPECT_TRUE(enabled(content->primaryButton()));
  EXPECT_NE(content->schemeRows()[0]->findChild<ColorSchemePreview*>(), nullptr);
  // Picks the scheme that was not preselected, so the check of the stored scene can tell a real
  // choice from the default.
  tap(content->schemeRows()[1]);
  EXPECT_EQ(content->selectedColorScheme()->id(), schemes[1].id());
  press(content->primaryButton());
  // Checked without a wait: the stage has to change within the click itself.
  ASSERT_EQ(content->stage(), CreateSceneStage::fixtures);

  ASSERT_TRUE(QTest::qWaitFor([content] { return content->fixtureBoxes().size() == 3; }));
  // The wait above guarantees three boxes, one for each of the three stored fixtures, so the index
  // stays in range for rows and boxes alike.
  for (std::size_t index = 0; index < fixtures.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(content->fixtureRows()[index].fixture.id, fixtures[index].id);
    EXPECT_TRUE(content->fixtureBoxes()[index]->shownValue());
  }
  // Unchecks the middle row on purpose: the stored ids must then be those of fixtures 0 and 2,
  // which shows both that the gap is left out and that the order holds.
  tap(content->fixtureBoxes()[1]);
  EXPECT_FALSE(content->fixtureRows()[1].checked);

  // Enter reaches Create; a second press while it runs creates nothing more.
  pressEnter(content);
  // Read before the event loop runs again, so the dialog must mark itself as finishing within the
  // key press. That mark is what the second press meets.
  EXPECT_TRUE(content->finishing());
  press(content->primaryButton());
  ASSERT_TRUE(closes(dialog_));

  const std::vector<std::int64_t> ids = storedIds();
  // Two creations would show up here as two ids.
  ASSERT_EQ(ids.size(), 1u);
  const engine::Scene stored = value(api().qxrootApiSceneSceneRead(ids[0]));
  EXPECT_EQ(stored.name(), QStringLiteral("Evening"));
  EXPECT_EQ(stored.colorScheme().id(), schemes[1].id());
  std::vector<QString> storedFixtures;
  // Each entry pairs a fixture id with its state; only the ids and their order matter to this
  // test.
  for (const auto& [id, state] : stored.fixtures()) storedFixtures.push_back(id);
  EXPECT_EQ(storedFixtures, (std::vector<QString>{fixtures[0].id, fixtures[2].id}));
  EXPECT_TRUE(opens(ids[0]));
  // The list must have gained a row for the new scene without the page being mounted again.
  EXPECT_EQ(rowIds(), ids);
}

TEST_F(CreateSceneDialogTest, CreateAgainAfterAFailedStepStoresOneScene) {
  storeSchemes({"Warm"});
  const std::vector<engine::Fixture> fixtures = storeFixtures({"Door", "Bar"});
  openPage();
  CreateSceneDialog* content = openDialogFromList();
  enterName(content, QStringLiteral("Late"));
  // Next does nothing until a scheme is selected, so pressing it before the list has arrived would
  // leave the dialog on the scheme stage.
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->selectedColorScheme().has_value(); }));
  press(content->primaryButton());
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->fixtureBoxes().size() == 2; }));

  // Fails the step after the scene has been created, so the dialog is left with a stored scene
  // that has no fixtures yet.
  injectFailure("scene__scene_add_fixture", QStringLiteral("fixture went missing"));
  press(content->primaryButton());
  // A failed step has to end the finishing state, or Create could not be pressed again.
  ASSERT_TRUE(QTest::qWaitFor([content] { return !content->finishing(); }));
  EXPECT_EQ(content->stage(), CreateSceneStage::fixtures);
  EXPECT_TRUE(dialog_->isVisible());
  // The created scene stays stored, without its fixtures.
  const std::vector<std::int64_t> afterFailure = storedIds();
  ASSERT_EQ(afterFailure.size(), 1u);
  EXPECT_TRUE(value(api().qxrootApiSceneSceneRead(afterFailure[0])).fixtures().empty());

  press(content->primaryButton());
  ASSERT_TRUE(closes(dialog_));
  // The same single id as after the failure: the second Create goes on with the scene already
  // stored and does not make another.
  EXPECT_EQ(storedIds(), afterFailure);
  const engine::Scene stored = value(api().qxrootApiSceneSceneRead(afterFailure[0]));
  // Has to be an ASSERT, because the two lines below index into the list.
  ASSERT_EQ(stored.fixtures().size(), 2u);
  EXPECT_EQ(stored.fixtures()[0].first, fixtures[0].id);
  EXPECT_EQ(stored.fixtures()[1].first, fixtures[1].id);
  EXPECT_TRUE(opens(afterFailure[0]));
}

TEST_F(CreateSceneDialogTest, UncheckingEveryFixtureCreatesASceneWithoutFixtures) {
  storeSchemes({"Warm"});
  storeFixtures({"Door"});
  openPage();
  CreateSceneDialog* content = openDialogFromList();
  enterName(content, QStringLiteral("Empty"));
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->selectedColorScheme().has_value(); }));
  pressEnter(content);
  ASSERT_EQ(content->stage(), CreateSceneStage::fixtures);
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->fixtureBoxes().size() == 1; }));
  tap(content->fixtureBoxes()[0]);
  // Unlike the scheme stage, the fixture stage lets the dialog go on with nothing chosen.
  press(content->primaryButton());
  ASSERT_TRUE(closes(dialog_));
  const std::vector<std::int64_t> ids = storedIds();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_TRUE(value(api().qxrootApiSceneSceneRead(ids[0])).fixtures().empty());
}

// Fixture names come from the user: the fixture stage shows one as it is, never as markup.
TEST_F(CreateSceneDialogTest, AFixtureNamedLikeMarkupShowsAsItIs) {
  // Needed only to get past the scheme stage, which does not let go without a selection.
  storeSchemes({"Warm"});
  storeFixtures({testing::kMarkupName});
  openPage();
  CreateSceneDialog* content = openDialogFromList();
  enterName(content, QStringLiteral("Late"));
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->selectedColorScheme().has_value(); }));
  pressEnter(content);
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->fixtureBoxes().size() == 1; }));
  EXPECT_TRUE(testing::showsAsItIs(*content, testing::kMarkupName));
}

TEST_F(CreateSceneDialogTest, TheStagesSpeakTheCataloguesLanguage) {
  struct Row {
    QLocale locale;
    std::vector<QString> titles;  // name, colour scheme and fixtures stages
    QString hint;
    QString next;
    QString create;
  };
  const Row rows[] = {
      {QLocale(QLocale::English),
       {"Add Scene", "Select Color Scheme to Load", "Fixtures"},
       "Enter a new scene name",
       "Next",
       "Create"},
      {QLocale(QLocale::French),
       {QString::fromUtf8("Ajouter Scène"), QString::fromUtf8("Sélectionnez le schéma de couleurs à charger"),
        "Luminaires"},
       QString::fromUtf8("Entrez un nom de scène"),
       "Suivant",
       QString::fromUtf8("Créer")},
  };
  // Stored once for both rounds: replacing the page harness leaves the engine and its store
  // running.
  storeSchemes({"Warm"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locale.name().toStdString());
    // Removes the previous page before the next one is built; openPage alone would construct the
    // new harness while the old one still existed. In the first round there is nothing to remove.
    harness_.reset();
    openPage(row.locale);
    CreateSceneDialog* content = openDialogFromList();
    EXPECT_EQ(content->title()->text(), row.titles[0]);
    // The cast is unchecked and holds only as long as the name field is built on a QLineEdit.
    EXPECT_EQ(static_cast<QLineEdit*>(content->nameField()->field())->placeholderText(), row.hint);
    EXPECT_EQ(content->primaryButton()->params().label, row.next);
    enterName(content, QStringLiteral("a"));
    EXPECT_EQ(content->title()->text(), row.titles[1]);
    ASSERT_TRUE(QTest::qWaitFor([content] { return content->selectedColorScheme().has_value(); }));
    pressEnter(content);
    EXPECT_EQ(content->title()->text(), row.titles[2]);
    EXPECT_EQ(content->primaryButton()->params().label, row.create);
    // Closes from the last stage without pressing Create, so no scene is stored between the
    // rounds.
    AppDialog::closeWith(content);
    EXPECT_TRUE(closes(dialog_));
  }
}

}  // namespace
}  // namespace glowmere
