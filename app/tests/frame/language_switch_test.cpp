/*
 * Checks that a change of language reaches the texts already on screen. The first test goes
 * through a table: each row mounts a page or dialog, names one text of it, and the locale is
 * switched to French and back while the visible texts of all windows are compared. The second test
 * sends the application the toolkit's own locale event instead of calling the scope. Rows share
 * one root and one engine store, so each has to undo what it mounted before the next begins.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

#include "editors/color_conversion.h"
#include "frame/frame_test_support.h"
#include "frame/home.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/app_localizations_scope.h"
#include "kit/navigation/app_rail.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_pulldown_button.h"
#include "kit/widgets/elided_label.h"
#include "pages/common/unawaited_task.h"
#include "pages/editing_pattern/save_changes_dialog.h"
#include "pages/effect_editor/effect_editor.h"
#include "pages/effect_mix_panes/effect_mix_pane.h"
#include "pages/effect_mix_panes/layer_editor.h"
#include "pages/library_editors/color_scheme_editor.h"
#include "pages/scene_editor/add_fixture_dialog.h"
#include "pages/scene_editor/load_color_scheme_dialog.h"
#include "pages/scenes/add_midi_binding_dialog.h"
#include "pages/scenes/midi_display.h"
#include "pages/scenes/scene_list.h"
#include "pages/scenes/scene_row.h"
#include "pages/scenes/scenes_page.h"

namespace glowmere::testing {
namespace {

const QLocale kEnglish(QLocale::English);
const QLocale kFrench(QLocale::French);

// The texts shown by the visible widgets of the application's windows.
QSet<QString> shownTexts() {
  // A set of whole texts: a lookup matches a complete label, not a part of one, and does not tell
  // how many widgets show it.
  QSet<QString> texts;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      // A child counts as visible only when its ancestors are shown too, so pages hidden behind
      // the current one add nothing.
      if (!widget->isVisible()) continue;
      if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
      if (auto* elided = qobject_cast<ElidedLabel*>(widget)) texts << elided->text();
    }
  }
  return texts;
}

// Something the application shows while the test looks at it, and how it goes away.
struct Mounted {
  // Called once by the test after its checks. It may hold references to the test's locals, so it
  // must not outlive the test.
  std::function<void()> remove;
};

// The root on the stand-in with the tutorial dismissed, the pages pushed onto its rail and the
// dialogs opened over them.
class LanguageSwitchTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // A failed ASSERT in the base class only leaves the base's SetUp(), so the failure has to be
    // asked for here before the root is built.
    if (HasFatalFailure()) return;
    storeOnboarding(true, std::nullopt);
    makeApp(kEnglish);
    showReady();
    // Belongs to the root made above: after dropApp() the pointer must not be used until it is
    // looked up again.
    scope_ = app()->findChild<AppLocalizationsScope*>();
    ASSERT_NE(scope_, nullptr);
  }

  AppRail& rail() { return *app()->home()->rail(); }
  // The way back pops whatever page is on top at that time, so anything pushed later has to be
  // popped first.
  Mounted page(QWidget* page) {
    rail().pushPage(page);
    return {[this] { rail().popPage(); }};
  }
  // The dialogs are looked for when `remove` runs, not now, so the result can be made before the
  // dialog opens. It rejects every visible AppDialog, which is why it needs no pointer to the one
  // it stands for.
  static Mounted dialog() {
    return {[] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* open = qobject_cast<AppDialog*>(window); open && open->isVisible()) open->reject();
      }
    }};
  }
  // A Scenes page pushed onto the rail with the dialog that the `item` of the scene's menu opens.
  Mounted sceneMenuDialog(std::int64_t scene, int item) {
    engine::LumenLibApi& engine = api();
    auto* scenes = new ScenesPage({engine, engine, engine, engine, engine, engine, engine, engine});
    const Mounted pushed = page(scenes);
    const Mounted opened = dialog();
    // Built before the first wait, so that the early returns below also hand back a way to clean
    // up. The dialog closes before the page under it is popped.
    const Mounted both{[pushed, opened] {
      opened.remove();
      pushed.remove();
    }};
    // The page loads its scenes by itself, so the row has to be awaited. ADD_FAILURE serves here
    // because ASSERT cannot be used in a function that returns a value.
    if (!QTest::qWaitFor([&] { return scenes->sceneList()->row(scene) != nullptr; }, kWaitMs)) {
      ADD_FAILURE() << "the Scenes page shows no row for the scene";
      return both;
    }
    AppPulldownButton* menu = scenes->sceneList()->row(scene)->menuButton();
    QTest::mouseClick(menu->iconButton(), Qt::LeftButton, {}, menu->iconButton()->rect().center());
    // The menu may not exist until the click has been handled, hence the null check before it is
    // asked whether it is visible.
    if (!QTest::qWaitFor([menu] { return menu->menu() && menu->menu()->isVisible(); }, kWaitMs)) {
      ADD_FAILURE() << "the scene's menu did not open";
      return both;
    }
    QAction* action = menu->menu()->actions().at(item);
    // Triggering an action from code does not close its menu as a click on the item would. Left
    // open, the menu would be one more visible window whose texts are collected.
    menu->menu()->hide();
    action->trigger();
    return both;
  }

  AppLocalizationsScope* scope_ = nullptr;
};

// The things the rows need are made once, ahead of the table. The rows hold closures, so a page or
// dialog is built only when its turn comes.
TEST_F(LanguageSwitchTest, EveryMountedPageAndOpenDialogShowsTheNewLanguage) {
  struct Row {
    const char* name;
    std::function<Mounted()> mount;
    std::function<QString(const AppLocalizations&)> text;
  };
  engine::LumenLibApi& engine = api();
  const engine::EffectColorScheme scheme = engine.qxrootApiEffectColorEffectColorSchemeCreate();
  const engine::Effect effect = engine.qxrootApiEffectEffectCreate();
  const engine::EffectMix mix = engine.qxrootApiEffectMixEffectMixCreate();
  const std::optional<engine::Layer> layer = settled(engine.qxrootApiEffectMixLayerCreate());
  ASSERT_TRUE(layer);
  const EffectMixEngine mixEngine{engine, engine, engine, engine};
  const std::optional<engine::Scene> finale =
      settled(engine.qxrootApiSceneSceneCreate(QStringLiteral("Finale"), scheme));
  ASSERT_TRUE(finale);
  ASSERT_TRUE(settled(engine.qxrootApiSceneSceneWrite(*finale)));
  // The scene's menu: Rename, Duplicate, Delete, Add MIDI Binding.
  constexpr int kRenameItem = 0;
  // Positions count from 0 in the order above, so Delete, the third item, is 2.
  constexpr int kDeleteItem = 2;
  // Three rows share this alert and each opens it anew to look at another of its texts. The
  // callback ends at once, as the rows are about the texts and not about saving.
  const auto guardAlert = [&] {
    showSaveChangesDialog(rail().topPage(), []() -> QCoro::Task<> { co_return; });
    return dialog();
  };
  // One value serves for adding, for looking up by its event and for removing, so this row leaves
  // the store without the binding.
  const engine::MidiBinding boundNote{{{QStringLiteral("Pad"), engine::MidiPortUniqueId::number(7)}, 0, 36},
                                      engine::MidiAction::activateScene(finale->id())};
  const std::vector<Row> rows{
      {"rail", [] { return Mounted{[] {}}; }, [](const AppLocalizations& t) { return t.library(); }},
      {"effect editor",
       [&] {
         return page(new EffectEditor({engine, engine, engine}, {.effect = effect, .colorScheme = scheme}));
       },
       [](const AppLocalizations& t) { return t.parameter(2); }},
      {"effect mix pane",
       [&] { return page(new EffectMixPane(mixEngine, {.scheme = scheme, .mix = mix, .onChanged = {}})); },
       [](const AppLocalizations& t) { return t.effectMixTitle(); }},
      {"layer editor",
       [&] {
         return page(
             new LayerEditor(mixEngine, scheme, *layer, nullptr, nullptr, [](const engine::Layer&) {}));
       },
       [](const AppLocalizations& t) { return t.blendLabel(); }},
      {"colour scheme editor", [&] { return page(new ColorSchemeEditor(engine, {.colorScheme = scheme})); },
       [](const AppLocalizations& t) {
         return ColorRoleLocalization::displayName(engine::ColorRole::wash, t);
       }},
      {"load colour scheme dialog",
       [&] {
         showLoadColorSchemeDialog(
             rail().topPage(), engine, [](const engine::EffectColorScheme&) {}, 400);
         return dialog();
       },
       [](const AppLocalizations& t) { return t.selectColorSchemeToLoad(); }},
      {"add fixture dialog",
       [&] {
         scene_editor::showAddFixtureDialog(
             rail().topPage(), engine, {}, [](std::vector<engine::Fixture>) {}, 400);
         return dialog();
       },
       [](const AppLocalizations& t) { return t.add() + QLatin1Char(' ') + t.fixture(2); }},
      {"add MIDI binding dialog",
       [&] {
         showAddMidiBindingDialog(engine::MidiAction::activateScene(1), rail().topPage(), {engine, engine});
         return dialog();
       },
       [](const AppLocalizations& t) { return t.addMidiBinding(); }},
      {"add MIDI binding dialog, the action the event is bound to",
       [&] {
         // The binding has to be stored before the event is handled, otherwise the lookup would
         // find no action to replace.
         EXPECT_TRUE(settled(engine.qxrootApiMidiMidiBindingAdd(boundNote)));
         AppDialog* shown = showAddMidiBindingDialog(engine::MidiAction::activateScene(finale->id()),
                                                     rail().topPage(), {engine, engine});
         // The lookup is started and not awaited here; the wait in the loop below covers the time
         // until its text appears.
         runUnawaited(shown->findChild<AddMidiBindingDialog*>()->model().handleMidiEvent(boundNote.event),
                      QStringLiteral("test"), QStringLiteral("Looking up a MIDI binding"));
         const Mounted opened = dialog();
         return Mounted{[&, opened] {
           opened.remove();
           EXPECT_TRUE(settled(engine.qxrootApiMidiMidiBindingRemove(boundNote)));
         }};
       },
       [&](const AppLocalizations& t) {
         // The scene's name is the same in both languages, so the difference between the two texts
         // comes from the words around it.
         return t.replaceMidiBinding(MidiActionDisplay::localString(finale->name(), t));
       }},
      {"unsaved-changes alert, title", guardAlert,
       [](const AppLocalizations& t) { return t.unsavedChanges(); }},
      {"unsaved-changes alert, question", guardAlert,
       [](const AppLocalizations& t) { return t.saveChangesQuestion(); }},
      {"unsaved-changes alert, action", guardAlert, [](const AppLocalizations& t) { return t.dontSave(); }},
      {"delete scene alert", [&] { return sceneMenuDialog(finale->id(), kDeleteItem); },
       [](const AppLocalizations& t) {
         // The title is put together from three texts, so it has to be built here in the same way:
         // the lookup needs the whole string.
         return t.delete_() + QStringLiteral(" ") + t.scene(0) + QStringLiteral("?");
       }},
      {"rename scene prompt", [&] { return sceneMenuDialog(finale->id(), kRenameItem); },
       [](const AppLocalizations& t) { return t.rename() + QStringLiteral(" ") + t.scene(0); }},
  };
  const AppLocalizations& english = lookupAppLocalizations(kEnglish);
  const AppLocalizations& french = lookupAppLocalizations(kFrench);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Mounted mounted = row.mount();
    const QString before = row.text(english);
    const QString after = row.text(french);
    // With equal texts the checks below would prove nothing: the new text would be on screen
    // before any switch.
    ASSERT_NE(before, after);
    // Pages and dialogs may fill themselves after mounting, so the first look waits. It also
    // proves that the text is there to be changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts().contains(before); }, kWaitMs))
        << before.toStdString();
    // No event is processed between the switch and the checks, so the widgets must have taken the
    // new texts by the time switchLocale() returns.
    scope_->switchLocale(kFrench);
    EXPECT_TRUE(shownTexts().contains(after)) << after.toStdString();
    // Looks at every visible window, so a single widget that kept the English text fails the row
    // even if another shows the French one.
    EXPECT_FALSE(shownTexts().contains(before)) << before.toStdString();
    // Also sets the language the next row expects to start in.
    scope_->switchLocale(kEnglish);
    EXPECT_TRUE(shownTexts().contains(before)) << "and back: " << before.toStdString();
    mounted.remove();
    // The test has not returned to an event loop that would carry out deleteLater(), so deletions
    // still queued are done here, before the next row mounts its own widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The toolkit tells the windows when the system's language changes; the application then shows
// the system's language, English for any other than English and French.
TEST_F(LanguageSwitchTest, AChangeOfTheSystemsLanguageReachesThePages) {
  // The test runs under whatever language the machine has, so the starting language is chosen to
  // differ from the expected one. On a German system the root starts in French and must end in
  // English; on a French one it goes from English to French.
  const QLocale system = QLocale::system();
  const bool french = system.language() == QLocale::French;
  const QLocale before = french ? kEnglish : kFrench;
  // SetUp() has made an English root already; it has to go before one in the chosen language is
  // made.
  dropApp();
  makeApp(before);
  showReady();
  const AppLocalizations& expected = lookupAppLocalizations(french ? kFrench : kEnglish);
  // Rules out that the expected text was there before the event.
  ASSERT_FALSE(shownTexts().contains(expected.library()));
  QEvent change(QEvent::LocaleChange);
  // sendEvent() delivers before it returns, so the checks below need no wait.
  QApplication::sendEvent(qApp, &change);
  EXPECT_EQ(app()->locale().language(), french ? QLocale::French : QLocale::English);
  EXPECT_TRUE(shownTexts().contains(expected.library()));
}

}  // namespace
}  // namespace glowmere::testing
