#include "pages/scene_editor/scene_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <vector>

#include "bridge/call_handler.h"
#include "bridge/dco_decode.h"
#include "bridge/mock_engine.h"
#include "editors/color_panel.h"
#include "editors/gl_driver_support.h"
#include "editors/hue_wheel.h"
#include "editors/preview_fixture.h"
#include "editors/rgb_color_editor.h"
#include "eventually.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/plain_text_support.h"
#include "kit/widgets/tool_panel_builder.h"
#include "onboarding/onboarding_step.h"
#include "pages/effect_mix_panes/effect_mix_pane.h"
#include "pages/effect_mix_panes/layer_editor.h"
#include "pages/effect_mix_panes/layer_tile.h"
#include "pages/effect_mix_panes/load_effect_mix_dialog.h"
#include "pages/scene_editor/color_scheme_pane.h"
#include "pages/scene_editor/fixture_pane.h"
#include "pages/scene_editor/scene_fixtures.h"
#include "pages/scene_editor/scene_preview.h"
#include "pages/scenes/scenes_page_stand_in.h"
#include "pages/settings/screenshot_test_support.h"

namespace glowmere {
namespace {

using engine::testing::awaitTask;
using engine::testing::awaitVoid;
using glowmere::testing::eventually;

engine::Scene sceneWith(std::vector<QString> fixtureIds) {
  engine::OrderedMap<engine::FixtureState> states;
  for (const QString& id : fixtureIds) states.emplace_back(id, engine::FixtureState{});
  return engine::Scene(1, QStringLiteral("Scene"), std::move(states), {},
                       engine::EffectColorScheme(QStringLiteral("s"), QStringLiteral("Scheme"), {}));
}

engine::Fixture fixture(QString id, QString name) {
  engine::Fixture made;
  made.id = std::move(id);
  made.name = std::move(name);
  return made;
}

TEST(SceneFixturesTest, SortedByNameThenIdWithUnknownIdsLeftOut) {
  const FixtureMap known = {{QStringLiteral("b"), fixture(QStringLiteral("b"), QStringLiteral("Wall"))},
                            {QStringLiteral("a"), fixture(QStringLiteral("a"), QStringLiteral("Wall"))},
                            {QStringLiteral("c"), fixture(QStringLiteral("c"), QStringLiteral("Desk"))},
                            {QStringLiteral("d"), fixture(QStringLiteral("d"), QStringLiteral("desk"))}};
  const std::vector<engine::Fixture> listed =
      sceneFixtures(sceneWith({QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("d"),
                               QStringLiteral("a"), QStringLiteral("c")}),
                    known);
  std::vector<QString> ids;
  for (const engine::Fixture& each : listed) ids.push_back(each.id);
  // Upper case sorts before lower case in code-unit order.
  EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"),
                                       QStringLiteral("d")}));
}

// The colour panes open on screen.
int openColorPanes() {
  int open = 0;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (qobject_cast<ColorPanel*>(widget) && widget->isVisible()) ++open;
  }
  return open;
}

// The scene editor inside the Scenes page on the stand-in.
class SceneEditorStandIn : public testing::ScenesPageStandIn {
 protected:
  void SetUp() override {
    testing::holdGlDriver();
    ScenesPageStandIn::SetUp();
  }
  void TearDown() override { ScenesPageStandIn::TearDown(); }

  engine::Fixture storeFixture(const QString& name) {
    const engine::Fixture made = api().qxrootApiFixtureFixtureCreate(name);
    EXPECT_FALSE(awaitVoid(api().qxrootApiFixtureFixtureWrite(made)).failure);
    return made;
  }
  // Opens the page on `scene`, played by the engine when `active`.
  SceneEditor* openOn(const engine::Scene& scene, bool active) {
    if (active) {
      EXPECT_FALSE(awaitVoid(api().qxrootApiSceneSceneActivateById(scene.id())).failure);
    }
    openPage();
    if (!active) awaitVoid(controller().selectScene(scene.id()));
    EXPECT_TRUE(eventually([this, &scene] {
      return page_->sceneEditor() != nullptr && page_->sceneEditor()->scene().id() == scene.id();
    }));
    return page_->sceneEditor();
  }
  // The editor on a new scene with `fixture` added, whose box offers to load an effect mix; none
  // when it did not open.
  SceneEditor* openWithoutMix(const engine::Fixture& fixture) {
    const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("Empty")});
    SceneEditor* editor = openOn(scenes[0], false);
    if (!editor) return nullptr;
    awaitVoid(controller().refreshFixtures());
    editor->addFixtures({fixture});
    EXPECT_TRUE(eventually([&] { return editor->scenePreview()->box(fixture.id) != nullptr; }));
    return editor;
  }
  // The engine operations called since the last look; the engine hands each one over once.
  QStringList takeOperations() {
    return api().handler().executeSync(engine::SyncCall<QStringList>{
        [this] { return api().wire().wire__qxroot__api__testing__take_operation_calls(); },
        {engine::dco_decode_list_String, {}}});
  }
  void forgetOperations() {
    takeOperations();
    seen_.clear();
  }
  // Waits until the engine has been called with `operation` since the last forgetOperations.
  bool called(const QString& operation) {
    return eventually([this, &operation] {
      seen_ += takeOperations();
      return seen_.contains(operation);
    });
  }

  QStringList seen_;
};

const QString kRun = QStringLiteral("scene__scene_run");

TEST_F(SceneEditorStandIn, FixturesAddedAMixLoadedAndLiveEditsReachOnlyTheActiveScene) {
  const engine::Fixture wall = storeFixture(QStringLiteral("Wall"));
  const engine::Fixture desk = storeFixture(QStringLiteral("Desk"));
  const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("Live"), QStringLiteral("Other")});
  SceneEditor* editor = openOn(scenes[0], true);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(eventually([editor] { return editor->infoBar()->text().isEmpty(); }));
  EXPECT_EQ(editor->previewStack()->currentWidget(), editor->addFixturesHint());

  awaitVoid(controller().refreshFixtures());
  editor->addFixtures({wall, desk});
  ASSERT_TRUE(eventually([editor] { return editor->listedFixtures().size() == 2u; }));
  EXPECT_EQ(editor->listedFixtures().front().name, QStringLiteral("Desk"));
  EXPECT_EQ(editor->previewStack()->currentWidget(), editor->scenePreview());
  EXPECT_TRUE(editor->editor().dirty());

  // A library mix goes into the scene as a copy under its own id.
  const engine::EffectMix library =
      api().qxrootApiEffectMixEffectMixCreate().copyWith({.name = QStringLiteral("Lib")});
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectMixEffectMixWrite(library)).failure);
  const engine::EffectMix copy = api().qxrootApiEffectMixEffectMixDuplicate(library);
  EXPECT_NE(copy.id(), library.id());
  editor->updateFixtureEffectMix(wall.id, copy);
  ASSERT_TRUE(eventually([editor, &wall] { return effectMixOf(editor->scene(), wall.id) != nullptr; }));
  EXPECT_NE(effectMixOf(editor->scene(), wall.id)->id(), library.id());
  ASSERT_TRUE(eventually([editor, &wall] { return editor->scenePreview()->strip(wall.id) != nullptr; }));

  // An edit of the active scene is played at once.
  forgetOperations();
  engine::EffectColorScheme scheme = editor->scene().colorScheme();
  auto roles = scheme.roles();
  roles[engine::ColorRole::primary] = engine::RgbColor{1, 2, 3};
  editor->updateColorScheme(scheme.copyWith({.roles = roles}));
  EXPECT_TRUE(called(kRun));
  // So is an undo (the restored scene plays, as after an edit).
  forgetOperations();
  editor->undo();
  EXPECT_TRUE(called(kRun));

  // Selecting the fixture shows it alone with its effect mix pane; removing it returns to the
  // overview.
  editor->selectFixture(wall.id);
  EXPECT_NE(editor->fixturePreview(), nullptr);
  ASSERT_NE(editor->effectMixPane(), nullptr);
  EXPECT_EQ(editor->effectMixPane()->effectMix().id(), copy.id());
  // A colour step updates the pane in place: its open layer stays open.
  EffectMixPane* pane = editor->effectMixPane();
  ASSERT_FALSE(pane->rows().empty());
  QTest::mouseClick(pane->rows().front()->expandButton(), Qt::LeftButton);
  ASSERT_TRUE(pane->rows().front()->expanded());
  roles[engine::ColorRole::primary] = engine::RgbColor{4, 5, 6};
  editor->updateColorScheme(scheme.copyWith({.roles = roles}));
  ASSERT_TRUE(eventually([editor] {
    return editor->scene().colorScheme().roles().at(engine::ColorRole::primary) == engine::RgbColor{4, 5, 6};
  }));
  EXPECT_EQ(editor->effectMixPane(), pane);
  EXPECT_TRUE(pane->rows().front()->expanded());
  editor->removeFixture(wall);
  ASSERT_TRUE(
      eventually([editor] { return !editor->selectedFixtureId() && editor->listedFixtures().size() == 1u; }));
  EXPECT_EQ(editor->effectMixPane(), nullptr);

  // Save, and the editor is clean; the stored scene holds what the editor shows.
  ASSERT_FALSE(awaitVoid(editor->save()).failure);
  EXPECT_FALSE(editor->editor().dirty());
  const engine::Scene stored = *awaitTask(api().qxrootApiSceneSceneRead(scenes[0].id())).value;
  EXPECT_EQ(stored.fixtures().size(), 1u);
}

// A scheme colour picked while a layer with a colour parameter is open: the pick reaches the
// scene and the open layer follows it, whether the pane closes by its cross or by a tap on the
// preview. The layer's colour editor must be the only thing its parameter row delivers.
TEST_F(SceneEditorStandIn, ASchemeColourPickedBesideAnOpenColourLayerReachesTheScene) {
  const engine::Fixture wall = storeFixture(QStringLiteral("Wall"));
  const engine::Effect wave = api().qxrootApiEffectEffectCreate().copyWith(
      {.name = QStringLiteral("Colour wave"),
       .parameters = std::vector{engine::EffectParameter::color(
           QStringLiteral("color"),
           engine::EffectColor::colorReference(engine::ColorReference(engine::ColorRole::primary)))}});
  const auto layer = awaitTask(api().qxrootApiEffectMixLayerCreate());
  ASSERT_FALSE(layer.failure);
  const engine::EffectMix mix = api().qxrootApiEffectMixEffectMixCreate().copyWith(
      {.layers = std::vector{layer.value->copyWith(
           {.name = QStringLiteral("Wave"), .effect = std::optional<engine::Effect>(wave)})}});

  struct Way {
    const char* name;
    // The swatch that opens the pane: the row of swatches, or the expanded row's editor.
    std::function<QWidget*(ColorSchemePane&)> trigger;
    std::function<void(SceneEditor&, QWidget& pane)> close;
  };
  const std::vector<Way> ways = {
      {"row editor swatch, closed by its cross",
       [](ColorSchemePane& scheme) {
         return scheme.rgbEditor(engine::ColorRole::secondary)->paneBuilder()->trigger();
       },
       [](SceneEditor&, QWidget& pane) {
         QWidget* cross = pane.findChild<QWidget*>(QStringLiteral("toolPanelClose"));
         ASSERT_NE(cross, nullptr);
         QTest::mouseClick(cross, Qt::LeftButton, {}, cross->rect().center());
       }},
      {"swatch of the row, closed by a tap on the preview",
       [](ColorSchemePane& scheme) { return scheme.swatchTrigger(engine::ColorRole::secondary); },
       [](SceneEditor& editor, QWidget&) {
         QTest::mouseClick(editor.previewArea(), Qt::LeftButton, {}, QPoint(5, 5));
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("Evening Glow")});
    engine::OrderedMap<engine::FixtureState> states;
    states.emplace_back(wall.id, engine::FixtureState{mix.id(), 1.0, true});
    engine::OrderedMap<engine::EffectMix> mixes;
    mixes.emplace_back(wall.id, mix.copyWith({.sceneId = scenes[0].id(), .fixtureId = wall.id}));
    ASSERT_FALSE(awaitVoid(api().qxrootApiSceneSceneWrite(
                               scenes[0].copyWith({.fixtures = states, .effectMixes = mixes})))
                     .failure);
    SceneEditor* editor = openOn(scenes[0], false);
    ASSERT_NE(editor, nullptr);
    awaitVoid(controller().refreshFixtures());
    ASSERT_TRUE(eventually([editor] { return editor->listedFixtures().size() == 1u; }));

    // The fixture picked in the drop-down, its layer and the scheme's rows opened.
    AppDropDown<std::optional<QString>>* fixtures = editor->fixturePane()->dropDown();
    QTest::mouseClick(fixtures->button(), Qt::LeftButton, {}, fixtures->button()->rect().center());
    ASSERT_TRUE(eventually([fixtures] { return fixtures->isOpen(); }));
    QAction* entry = fixtures->menu()->actions().at(1);
    QTest::mouseClick(fixtures->menu(), Qt::LeftButton, {}, fixtures->menu()->actionGeometry(entry).center());
    ASSERT_TRUE(eventually([editor] { return editor->effectMixPane() != nullptr; }));
    LayerTile* wavesRow = editor->effectMixPane()->rows().front();
    QTest::mouseClick(wavesRow->expandButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([wavesRow] { return wavesRow->editor() && wavesRow->editor()->isVisible(); }));
    ColorSchemePane& scheme = *editor->colorSchemePane();
    QTest::mouseClick(scheme.expandButton(), Qt::LeftButton);

    const engine::RgbColor before = editor->scene().colorScheme().roles().at(engine::ColorRole::secondary);
    QWidget* trigger = way.trigger(scheme);
    QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
    ASSERT_TRUE(eventually([] { return openColorPanes() == 1; }));
    ColorPanel* colors = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
      if (auto* shown = qobject_cast<ColorPanel*>(widget); shown && shown->isVisible()) colors = shown;
    }
    ASSERT_NE(colors, nullptr);
    QTest::mouseClick(colors->wheel(), Qt::LeftButton, {}, QPoint(colors->wheel()->width() / 2, 4));
    QWidget* pane = colors->parentWidget();
    ASSERT_EQ(pane->objectName(), QStringLiteral("toolPanelPane"));
    way.close(*editor, *pane);
    EXPECT_TRUE(eventually([] { return openColorPanes() == 0; }));
    EXPECT_TRUE(eventually([editor, &before] {
      return editor->scene().colorScheme().roles().at(engine::ColorRole::secondary) != before;
    }));
    EXPECT_TRUE(editor->editor().dirty());
    ASSERT_NE(editor->effectMixPane(), nullptr);
    EXPECT_TRUE(editor->effectMixPane()->rows().front()->expanded());
    harness_.reset();
    glowmere::testing::settle();
  }
}

// Fixture names come from the user: the preview names a fixture as it is, never as markup.
TEST_F(SceneEditorStandIn, ThePreviewShowsAFixtureNamedLikeMarkupAsItIs) {
  const engine::Fixture named = storeFixture(testing::kMarkupName);
  const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("Live")});
  SceneEditor* editor = openOn(scenes[0], false);
  ASSERT_NE(editor, nullptr);
  awaitVoid(controller().refreshFixtures());
  editor->addFixtures({named});
  ASSERT_TRUE(
      eventually([editor] { return editor->previewStack()->currentWidget() == editor->scenePreview(); }));
  EXPECT_TRUE(testing::showsAsItIs(*editor->scenePreview(), testing::kMarkupName));
}

TEST_F(SceneEditorStandIn, ItsLoadersAreSizedFromTheWindowAndEndTheirRowWithCancel) {
  const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("Small")});
  SceneEditor* editor = openOn(scenes[0], false);
  ASSERT_NE(editor, nullptr);
  QWidget* window = editor->window();
  // Shorter than 80 % of the screen, so a loader sized from the screen would not fit.
  window->resize(900, 500);
  ASSERT_TRUE(eventually([window] { return window->height() == 500; }));
  const std::vector<std::pair<const char*, std::function<void()>>> loaders = {
      {"add fixtures", [editor] { QTest::mouseClick(editor->fixturePane()->addButton(), Qt::LeftButton); }},
      {"load colour scheme", [editor] { editor->colorSchemePane()->loadFromLibrary(); }},
  };
  for (const auto& [name, open] : loaders) {
    SCOPED_TRACE(name);
    open();
    ASSERT_TRUE(eventually([] { return glowmere::testing::openDialog() != nullptr; }));
    AppDialog* dialog = glowmere::testing::openDialog();
    EXPECT_EQ(dialog->box()->height(), 400);
    EXPECT_TRUE(dialog->rect().contains(dialog->box()->geometry()));
    // Cancel stands at the right end of the row, as in every dialog.
    AppButton* rightmost = nullptr;
    for (AppButton* button : dialog->findChildren<AppButton*>()) {
      if (button->isVisible() &&
          (!rightmost || button->mapTo(dialog, QPoint()).x() > rightmost->mapTo(dialog, QPoint()).x())) {
        rightmost = button;
      }
    }
    ASSERT_NE(rightmost, nullptr);
    EXPECT_EQ(rightmost->text(), QStringLiteral("Cancel"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(eventually([] { return glowmere::testing::openDialog() == nullptr; }));
  }
}

// The offer of a fixture without an effect mix is one button, icon and text: a press on either,
// or between them, opens the loader.
TEST_F(SceneEditorStandIn, APressAnywhereOnTheLoadOfferOpensTheLoader) {
  const engine::Fixture wall = storeFixture(QStringLiteral("Wall"));
  SceneEditor* editor = openWithoutMix(wall);
  ASSERT_NE(editor, nullptr);
  QWidget* offer = nullptr;
  ASSERT_TRUE(eventually([&] {
    QWidget* box = editor->scenePreview()->box(wall.id);
    offer = box ? box->findChild<QWidget*>(QStringLiteral("loadFixtureEffectMix")) : nullptr;
    return offer && offer->isVisible();
  }));
  auto* text = offer->findChild<QLabel*>();
  auto* icon = offer->findChild<AppIcon*>();
  ASSERT_NE(text, nullptr);
  ASSERT_NE(icon, nullptr);
  QWidget* window = offer->window();
  const std::vector<std::pair<const char*, QPoint>> places = {
      {"the icon", icon->mapTo(window, icon->rect().center())},
      {"the text", text->mapTo(window, text->rect().center())},
      {"the text's far end", text->mapTo(window, QPoint(text->width() - 2, text->height() / 2))},
      {"between them", icon->mapTo(window, QPoint(icon->width() + 3, icon->height() / 2))},
  };
  for (const auto& [name, place] : places) {
    SCOPED_TRACE(name);
    // What the user's press reaches there, through the window as a real press.
    EXPECT_EQ(window->childAt(place), offer);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, place);
    ASSERT_TRUE(eventually([] { return glowmere::testing::openDialog() != nullptr; }));
    EXPECT_NE(glowmere::testing::openDialog()->findChild<LoadEffectMixDialog*>(), nullptr);
    QTest::keyClick(glowmere::testing::openDialog(), Qt::Key_Escape);
    ASSERT_TRUE(eventually([] { return glowmere::testing::openDialog() == nullptr; }));
  }
}

// While one scene waits to be played, its play button glows, except while the tutorial asks for
// an effect mix: then the load offer glows instead, whether the step came before or after the box.
TEST_F(SceneEditorStandIn, TheLoadOfferGlowsInsteadOfThePlayButtonWhileTheTutorialAsksForAnEffectMix) {
  const auto forgetStep = qScopeGuard([] { currentOnboardingStep.setValue(std::nullopt); });
  currentOnboardingStep.setValue(OnboardingStep::effectMix);
  const engine::Fixture wall = storeFixture(QStringLiteral("Wall"));
  SceneEditor* editor = openWithoutMix(wall);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(list()->rows().size(), 1U);
  const AppIconButton* play = list()->rows()[0]->playButton();
  const auto offer = [&] {
    return editor->scenePreview()->box(wall.id)->findChild<AppIconButton*>(
        QStringLiteral("loadFixtureEffectMix"));
  };
  ASSERT_NE(offer(), nullptr);
  EXPECT_NE(offer()->glowAnimation(), nullptr) << "the box was made at the step";
  EXPECT_EQ(play->glowAnimation(), nullptr);

  struct Row {
    std::optional<OnboardingStep> step;
    bool offerGlows;
    bool playGlows;
  };
  const Row rows[] = {
      {std::nullopt, false, true},
      {OnboardingStep::addSceneFixture, false, true},
      {OnboardingStep::effectMix, true, false},
      {OnboardingStep::activateScene, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step ? onboardingStepName(*row.step).toStdString() : "no tutorial");
    currentOnboardingStep.setValue(row.step);
    EXPECT_EQ(offer()->glowAnimation() != nullptr, row.offerGlows);
    EXPECT_EQ(play->glowAnimation() != nullptr, row.playGlows);
  }
}

TEST_F(SceneEditorStandIn, AnEditOfAnotherSceneIsNotPlayedAndSaysSo) {
  const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("Live"), QStringLiteral("Other")});
  ASSERT_FALSE(awaitVoid(api().qxrootApiSceneSceneActivateById(scenes[0].id())).failure);
  SceneEditor* editor = openOn(scenes[1], false);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->infoBar()->text(), QString::fromUtf8(SceneEditor::kNotLive));
  forgetOperations();
  editor->updateColorScheme(api().qxrootApiEffectColorEffectColorSchemeCreate());
  ASSERT_TRUE(eventually([editor] { return editor->editor().dirty(); }));
  seen_ += takeOperations();
  EXPECT_FALSE(seen_.contains(kRun));
}

TEST_F(SceneEditorStandIn, AnotherSceneIdHidesAnOpenColourPaneAndStartsOver) {
  const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("One"), QStringLiteral("Two")});
  SceneEditor* editor = openOn(scenes[0], true);
  ASSERT_NE(editor, nullptr);
  editor->updateColorScheme(api().qxrootApiEffectColorEffectColorSchemeCreate());
  ASSERT_TRUE(eventually([editor] { return editor->editor().dirty(); }));
  ASSERT_FALSE(awaitVoid(editor->save()).failure);
  // The same scene handed back after the save keeps its history.
  ASSERT_TRUE(eventually([this] { return controller().openScene() && !controller().unsavedScene(); }));
  EXPECT_TRUE(editor->editor().canUndo());

  QWidget* trigger = editor->colorSchemePane()->swatchTrigger(engine::ColorRole::primary);
  QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
  ASSERT_TRUE(eventually([] { return openColorPanes() == 1; }));

  awaitVoid(controller().selectScene(scenes[1].id()));
  ASSERT_TRUE(eventually([this, &scenes] { return page_->sceneEditor()->scene().id() == scenes[1].id(); }));
  EXPECT_TRUE(eventually([] { return openColorPanes() == 0; }));
  EXPECT_FALSE(page_->sceneEditor()->editor().canUndo());
  EXPECT_FALSE(page_->sceneEditor()->editor().dirty());
}

TEST_F(SceneEditorStandIn, DontSaveReloadsTheStoredScene) {
  const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("One"), QStringLiteral("Two")});
  SceneEditor* editor = openOn(scenes[0], true);
  ASSERT_NE(editor, nullptr);
  editor->updateColorScheme(api().qxrootApiEffectColorEffectColorSchemeCreate());
  ASSERT_TRUE(eventually([editor] { return editor->editor().dirty(); }));
  forgetOperations();
  auto leaving = controller().selectScene(scenes[1].id());
  ASSERT_TRUE(eventually([] { return glowmere::testing::openDialog() != nullptr; }));
  QTest::mouseClick(
      glowmere::testing::buttonLabelled(glowmere::testing::openDialog(), QStringLiteral("Don't Save")),
      Qt::LeftButton);
  EXPECT_TRUE(called(QStringLiteral("scene__scene_load")));
  ASSERT_TRUE(eventually([this, &scenes] {
    return controller().selectedSceneId() == std::optional<std::int64_t>(scenes[1].id()) &&
           page_->sceneEditor()->scene().id() == scenes[1].id();
  }));
  EXPECT_FALSE(page_->sceneEditor()->editor().canUndo());
  EXPECT_TRUE(glowmere::testing::finishes(leaving));
}

// Unlike the Library's editors, the scene editor's alert saves as its Save button does: the page
// drops its unsaved copy, and the editor stays clean and unguarded.
TEST_F(SceneEditorStandIn, TheAlertsSaveSavesAsTheSaveButtonDoes) {
  const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("One")});
  SceneEditor* editor = openOn(scenes[0], true);
  ASSERT_NE(editor, nullptr);
  editor->updateColorScheme(api().qxrootApiEffectColorEffectColorSchemeCreate());
  ASSERT_TRUE(eventually([this] { return controller().unsavedScene().has_value(); }));
  const engine::EffectColorScheme edited = editor->scene().colorScheme();
  ASSERT_TRUE(harness().navigation().navigationGuard);
  auto leaving = harness().navigation().navigationGuard();
  ASSERT_TRUE(eventually([] { return glowmere::testing::openDialog() != nullptr; }));
  QTest::mouseClick(
      glowmere::testing::buttonLabelled(glowmere::testing::openDialog(), QStringLiteral("Save")),
      Qt::LeftButton);
  ASSERT_TRUE(glowmere::testing::finishes(leaving));
  EXPECT_EQ(awaitTask(api().qxrootApiSceneSceneRead(scenes[0].id())).value->colorScheme(), edited);
  EXPECT_FALSE(controller().unsavedScene());
  EXPECT_FALSE(editor->editor().dirty());
  EXPECT_FALSE(harness().navigation().navigationGuard);
}

TEST_F(SceneEditorStandIn, RenamingTheOpenSceneReachesTheEditorWithoutItsEdits) {
  const std::vector<engine::Scene> scenes = storeScenes({QStringLiteral("Old")});
  SceneEditor* editor = openOn(scenes[0], true);
  ASSERT_NE(editor, nullptr);
  editor->updateColorScheme(api().qxrootApiEffectColorEffectColorSchemeCreate());
  ASSERT_TRUE(eventually([editor] { return editor->editor().dirty(); }));
  const engine::EffectColorScheme edited = editor->scene().colorScheme();
  ASSERT_FALSE(awaitVoid(controller().renameScene(scenes[0].id(), QStringLiteral("New"))).failure);
  ASSERT_TRUE(eventually([editor] { return editor->scene().name() == QStringLiteral("New"); }));
  EXPECT_EQ(editor->scene().colorScheme(), edited);
  EXPECT_TRUE(editor->editor().dirty());
  ASSERT_FALSE(awaitVoid(editor->save()).failure);
  EXPECT_EQ(awaitTask(api().qxrootApiSceneSceneRead(scenes[0].id())).value->name(), QStringLiteral("New"));
}

// The offer shows its whole text at the window's largest and smallest sizes, in both languages,
// dark and then glowing as the tutorial's effect-mix step shows it; the glowing offer is saved for
// review in the application's theme. Last of the suite: the theme stays installed for the rest of
// the program.
TEST_F(SceneEditorStandIn, TheLoadOfferShowsItsTextAtEverySizeInBothLanguages) {
  AppMaterial::install(*qApp);
  const auto forgetStep = qScopeGuard([] { currentOnboardingStep.setValue(std::nullopt); });
  const engine::Fixture wall = storeFixture(QStringLiteral("Wall"));
  SceneEditor* editor = openWithoutMix(wall);
  ASSERT_NE(editor, nullptr);
  QWidget* window = editor->window();
  for (const bool glowing : {false, true}) {
    currentOnboardingStep.setValue(glowing ? std::optional(OnboardingStep::effectMix) : std::nullopt);
    for (const QLocale::Language language : {QLocale::English, QLocale::French}) {
      const QLocale locale(language);
      harness().switchLocale(locale);
      for (const QSize size : {QSize(1280, 720), QSize(500, 400)}) {
        const QString name = QStringLiteral("load_offer_%1x%2_%3")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(locale.name().left(2));
        SCOPED_TRACE(name.toStdString() + (glowing ? ", glowing" : ""));
        // The window may hold a minimum size of its own; the picture shows what it then lays out.
        window->resize(size.expandedTo(window->minimumSize()));
        ASSERT_TRUE(eventually([&] { return window->size() == size.expandedTo(window->minimumSize()); }));
        auto* offer = editor->scenePreview()->box(wall.id)->findChild<AppIconButton*>(
            QStringLiteral("loadFixtureEffectMix"));
        ASSERT_NE(offer, nullptr);
        ASSERT_EQ(offer->glowAnimation() != nullptr, glowing);
        // The new language's text and the new window size reach the offer one layout after the
        // other, and the window repaints in between: the label must get the room its whole text
        // needs, and the shot waits for it.
        auto* text = offer->findChild<QLabel*>();
        ASSERT_NE(text, nullptr);
        const auto whole = [&] {
          const int needs =
              std::max(text->sizeHint().width(), text->fontMetrics().horizontalAdvance(text->text()));
          return text->width() >= needs && offer->width() >= offer->minimumSizeHint().width() &&
                 offer->rect().contains(QRect(text->mapTo(offer, QPoint(0, 0)), text->size()));
        };
        EXPECT_TRUE(eventually([&] { return offer->isVisible() && whole(); }))
            << "the label " << text->width() << " wide for " << text->sizeHint().width() << ", the offer "
            << offer->width() << " for " << offer->minimumSizeHint().width();
        if (!glowing) continue;
        // Shot near the glow's height, where it shows.
        ASSERT_TRUE(eventually([&] { return offer->glowAnimation()->value() > 0.5; }));
        EXPECT_TRUE(whole());
        testing::shootScreen(window, QStringLiteral(SCENE_EDITOR_SCREENSHOT_DIR) + '/' + name + ".png",
                             {lookupAppLocalizations(locale).loadEffectMixToFixture()});
      }
    }
  }
}

// The scene module of the fake engine holds addFixture until the test opens the gate.
TEST(SceneEditorQueueTest, AColourEditMadeWhileAFixtureIsAddedSurvivesTheAnswer) {
  ::testing::NiceMock<engine::testing::MockEngine> engine;
  glowmere::testing::Gate gate;
  const engine::Scene start = sceneWith({});
  ON_CALL(engine, qxrootApiSceneSceneAddFixture(::testing::_, ::testing::_))
      .WillByDefault([&gate](const engine::Scene& scene, const QString& id) -> QCoro::Task<engine::Scene> {
        engine::OrderedMap<engine::FixtureState> states = scene.fixtures();
        const QString added = id;
        const engine::Scene base = scene;
        co_await gate.wait();
        states.emplace_back(added, engine::FixtureState{});
        co_return base.copyWith({.fixtures = states});
      });
  QWidget window;
  auto* editor = new SceneEditor({engine, engine, engine, engine, engine, engine, engine},
                                 {.sceneId = start.id(), .scene = start, .fixtures = {}}, &window);
  window.show();
  editor->addFixtures({fixture(QStringLiteral("f"), QStringLiteral("F"))});
  const engine::EffectColorScheme recoloured(QStringLiteral("s2"), QStringLiteral("Recoloured"), {});
  editor->updateColorScheme(recoloured);
  EXPECT_EQ(editor->scene().colorScheme(), start.colorScheme());
  gate.open();
  ASSERT_TRUE(eventually([editor, &recoloured] {
    return editor->scene().fixtures().size() == 1u && editor->scene().colorScheme() == recoloured;
  }));
  EXPECT_EQ(editor->editor().historySize(), 2u);
}

}  // namespace
}  // namespace glowmere
