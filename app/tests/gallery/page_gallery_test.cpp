/*
 * Walks the running application through a table of 28 screens, each at two window sizes and in two
 * languages, which makes 112 screenshots. For each row, shootRow sizes the window, calls the
 * screen's opener and, where there is one, its dialog opener, waits until loading and layout have
 * ended, then saves the picture and gathers layout faults. One application serves all rows of a
 * language, so openers start from whatever the row before left open, and dialogs are closed after
 * each row. Faults are collected rather than failing at once, and report() turns them into a
 * single failure at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

#include "editors/color_panel.h"
#include "editors/rgb_color_editor.h"
#include "frame/app.h"
#include "frame/frame_test_support.h"
#include "frame/home.h"
#include "frame/status_widget.h"
#include "gallery/gallery_world.h"
#include "gallery/layout_faults.h"
#include "kit/l10n/app_localizations.h"
#include "kit/navigation/app_rail.h"
#include "kit/navigation/app_tab_bar.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/app_progress_ring.h"
#include "kit/widgets/app_text_box.h"
#include "kit/widgets/text_input_dialog.h"
#include "pages/about/about.h"
#include "pages/about/licenses.h"
#include "pages/editing_pattern/save_changes_dialog.h"
#include "pages/effect_editor/effect_editor.h"
#include "pages/effect_mix_editor/effect_mix_editor.h"
#include "pages/effect_mix_panes/effect_mix_pane.h"
#include "pages/effect_mix_panes/layer_editor.h"
#include "pages/effect_mix_panes/layer_tile.h"
#include "pages/effect_mix_panes/load_effect_mix_dialog.h"
#include "pages/fixture_devices/add_fixture_devices_dialog.h"
#include "pages/fixture_devices/fixture_devices.h"
#include "pages/fixtures/add_fixture_dialog.h"
#include "pages/fixtures/add_mapped_device_dialog.h"
#include "pages/fixtures/fixtures.h"
#include "pages/library/effect_color_schemes.h"
#include "pages/library/effect_mixes.h"
#include "pages/library/effects.h"
#include "pages/library/library.h"
#include "pages/library/replace_file_dialog.h"
#include "pages/library_editors/add_parameter_dialog.h"
#include "pages/library_editors/color_scheme_editor.h"
#include "pages/midi/add_midi_ports_dialog.h"
#include "pages/midi/midi_page.h"
#include "pages/scene_editor/add_fixture_dialog.h"
#include "pages/scene_editor/color_scheme_pane.h"
#include "pages/scene_editor/load_color_scheme_dialog.h"
#include "pages/scene_editor/scene_editor.h"
#include "pages/scene_editor/window_height_share.h"
#include "pages/scenes/add_midi_binding_dialog.h"
#include "pages/scenes/create_scene_dialog.h"
#include "pages/scenes/scene_row.h"
#include "pages/scenes/scenes_page.h"
#include "pages/settings/audio.h"
#include "pages/settings/settings.h"
#include "update/ui/app_release_notes_dialog.h"

namespace glowmere::testing {
namespace {

const QSize kLargeWindow(1280, 720);
const QSize kSmallWindow(500, 400);

// Used in file names, row labels and fault texts alike: QSize(500, 400) gives "500x400".
QString sizeName(QSize size) {
  return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The one dialog on screen, none when all are closed.
AppDialog* shownGalleryDialog() {
  // A closed dialog can still be among the top-level widgets until it is deleted, so visibility
  // decides, not existence.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<AppDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// Lets queued shows, layouts and deferred deletions run.
void settleGallery() {
  // The order matters. The first pass runs queued work, which may call deleteLater().
  // processEvents() does not deliver those deletions by itself, so they are sent explicitly, and
  // the last pass handles what the deletions posted in turn.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Searches all descendants of `root`, but not `root` itself, and returns the first visible one or
// null. A widget counts as visible only if its ancestors are too, so one on a hidden tab or page
// is passed over.
template <typename Widget>
Widget* shownChild(const QWidget* root) {
  for (Widget* widget : root->findChildren<Widget*>()) {
    if (widget->isVisible()) return widget;
  }
  return nullptr;
}

// The walk through the application of one language: the root, what the screens reach for, and
// the dialog a screen opened.
class GalleryWalk {
 public:
  // Only references are kept, so the application and the api must outlive every use of the walk.
  GalleryWalk(App& app, engine::LumenLibApi& api) : app_(app), api_(api) {}

  App& app() { return app_; }
  engine::LumenLibApi& api() { return api_; }
  const AppLocalizations& texts() const { return AppLocalizations::of(*app_.home()); }

  // ASSERT_TRUE needs a function returning void and leaves only that function. A caller goes on
  // after a failure here, which is why the openers test the widget they wait for next.
  void showDestination(int index) { ASSERT_TRUE(settled(app_.home()->rail()->selectDestination(index))); }

  template <typename Widget>
  Widget* awaitShown() {
    // The condition stores each lookup in `found`, so the widget that ended the wait is the one
    // returned. On a timeout the result is null and the failure is not fatal; callers that use the
    // result have to check it.
    Widget* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (found = shownChild<Widget>(&app_)) != nullptr; }, kWaitMs))
        << Widget::staticMetaObject.className();
    return found;
  }

  // The shown widget of this kind, for a dialog to open over.
  template <typename Widget>
  Widget* shown() {
    // Looks once without waiting: the screen's opener must already have brought the widget up.
    Widget* found = shownChild<Widget>(&app_);
    EXPECT_NE(found, nullptr) << Widget::staticMetaObject.className();
    return found;
  }

  void showTab(AppTabBar* bar, int index) { ASSERT_TRUE(settled(bar->selectTab(index))); }

  // Taps the first row of the list shown in `page` and waits for `Editor` to show.
  template <typename Editor>
  Editor* openFirstRow(QWidget* page) {
    // Rows may appear after the page itself, so the tap waits for one. Without a row nothing is
    // tapped and null is returned.
    AppListTile* tile = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (tile = shownChild<AppListTile>(page)) != nullptr; }, kWaitMs));
    if (!tile) return nullptr;
    QTest::mouseClick(tile, Qt::LeftButton);
    return awaitShown<Editor>();
  }

  // The dialog the screen opened, once it is on screen.
  AppDialog* awaitDialog() {
    // Null after the wait is left to the caller, and shootRow makes it a fatal failure. A dialog
    // that was found must also be exposed before it is returned, so that it can be grabbed.
    EXPECT_TRUE(QTest::qWaitFor([] { return shownGalleryDialog() != nullptr; }, kWaitMs));
    AppDialog* dialog = shownGalleryDialog();
    if (dialog) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    return dialog;
  }

  // For dialogs that give their answer through a task. The task is held while the dialog is on
  // screen, and closeDialogs() later checks that closing the dialog has finished it.
  void holdAnswer(QCoro::Task<bool> answer) { answers_.push_back(std::move(answer)); }

  void closeDialogs() {
    // The screen is looked up again after each rejection, so several open dialogs are closed one
    // by one. The loop relies on reject() hiding the dialog.
    while (AppDialog* dialog = shownGalleryDialog()) {
      dialog->reject();
      settleGallery();
    }
    // A rejected dialog must still complete its task. Clearing the list afterwards keeps this
    // row's answers out of the next row's check.
    for (const QCoro::Task<bool>& answer : answers_)
      EXPECT_TRUE(QTest::qWaitFor([&] { return answer.isReady(); }, kWaitMs));
    answers_.clear();
  }

 private:
  App& app_;
  engine::LumenLibApi& api_;
  std::vector<QCoro::Task<bool>> answers_;
};

// Goes to the scenes page and makes sure a scene is open in the editor. The first row is tapped
// only when no editor is visible, so a scene left open by an earlier row or size is used again.
ScenesPage* openScenes(GalleryWalk& walk) {
  walk.showDestination(0);
  auto* page = walk.awaitShown<ScenesPage>();
  if (!page) return nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownChild<SceneRow>(page) != nullptr; }, kWaitMs));
  if (!page->sceneEditor() || !page->sceneEditor()->isVisible()) {
    QTest::mouseClick(shownChild<SceneRow>(page), Qt::LeftButton);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page->sceneEditor() && page->sceneEditor()->isVisible(); }, kWaitMs));
  }
  return page;
}

// Shows a tab of the library and returns the editor inside its list page. An editor still open
// from the size before is returned as it is; otherwise the first row is tapped. As the table uses
// it, tab 0 holds the effect mixes, 1 the effects and 2 the colour schemes.
template <typename ListPage, typename Editor>
Editor* openLibraryTab(GalleryWalk& walk, int tab) {
  walk.showDestination(1);
  auto* library = walk.awaitShown<Library>();
  if (!library) return nullptr;
  walk.showTab(library->tabBar(), tab);
  auto* list = walk.awaitShown<ListPage>();
  if (!list) return nullptr;
  if (auto* editor = shownChild<Editor>(list)) return editor;
  return walk.openFirstRow<Editor>(list);
}

// The index must match the type, or the wait for `Tab` times out: the table pairs 0 with Audio, 1
// with Fixtures, 2 with FixtureDevices and 3 with MidiPage, and openAbout() pairs 4 with About.
template <typename Tab>
Tab* openSettingsTab(GalleryWalk& walk, int tab) {
  walk.showDestination(2);
  auto* settings = walk.awaitShown<Settings>();
  if (!settings) return nullptr;
  walk.showTab(settings->tabBar(), tab);
  return walk.awaitShown<Tab>();
}

// Settings tabs whose list opens details on a tap: the first row's.
template <typename Tab>
Tab* openSettingsTabDetails(GalleryWalk& walk, int tab) {
  Tab* shown = openSettingsTab<Tab>(walk, tab);
  if (!shown) return nullptr;
  // Whether there is a row to tap is known only once the tab has loaded, so this wait comes before
  // the lookup.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown->loaded(); }, kWaitMs));
  // Details still open from the size before are kept, and no tap is made. A missing row is not
  // reported here, but by the wait for the details below.
  if (AppListTile* tile = shownChild<AppListTile>(shown); tile && !shown->details())
    QTest::mouseClick(tile, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown->details() != nullptr; }, kWaitMs));
  return shown;
}

About* openAbout(GalleryWalk& walk) {
  return openSettingsTab<About>(walk, 4);
}

void openScenesPage(GalleryWalk& walk) {
  openScenes(walk);
}

// The scene editor on its first fixture: the preview of its mix, the effect mix pane with its
// header, and the first layer opened in its editor.
void openSceneFixtureLayer(GalleryWalk& walk) {
  ScenesPage* page = openScenes(walk);
  if (!page) return;
  SceneEditor* editor = page->sceneEditor();
  // A fixture already selected stays selected. Otherwise the first one is taken, whose id is the
  // first half of its entry.
  if (!editor->selectedFixtureId()) {
    ASSERT_FALSE(editor->scene().fixtures().empty());
    editor->selectFixture(editor->scene().fixtures().front().first);
  }
  // The pane and its rows follow the selection with a delay, so both are awaited before front() is
  // used.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return editor->effectMixPane() && !editor->effectMixPane()->rows().empty(); }, kWaitMs));
  EffectMixPane* pane = editor->effectMixPane();
  LayerTile* first = pane->rows().front();
  // A layer left expanded by the size before is not clicked again.
  if (!first->expanded()) QTest::mouseClick(first->expandButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return first->editor() && first->editor()->isVisible(); }, kWaitMs));
  // The effect chooser shows once the Library's effects have arrived.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !first->editor()->effects().empty(); }, kWaitMs));
}

// The colour pane of the scheme's first role, open over the scene's preview.
void openSceneColorPanel(GalleryWalk& walk) {
  openScenes(walk);
  auto* pane = walk.shown<ColorSchemePane>();
  if (!pane) return;
  // The second size finds the panel still open from the first, and there is nothing left to click.
  if (shownChild<ColorPanel>(&walk.app())) return;
  QTest::mouseClick(pane->swatchTrigger(engine::ColorRole::primary), Qt::LeftButton);
  walk.awaitShown<ColorPanel>();
}

// The code of the effect, below the editor's tab bar, keeps the height its area may not go below.
constexpr int kCodeMinimumHeight = 100;

// Handed to windowHeightShare() for the three dialogs that open over the scene editor: adding a
// fixture, loading an effect mix and loading a colour scheme.
constexpr double kSceneDialogShare = 0.8;

// A page or dialog of the gallery: how the walk reaches it from the home page.
struct GalleryScreen {
  // Becomes part of the screenshot's file name and of the row's label, so it must be unique in the
  // table and fit for a file name: "scenes" in English at the large size is saved as
  // scenes_1280x720_en.png.
  const char* name;
  // Runs once per size in the same application, so it has to work from any screen and also when
  // its target is already open.
  std::function<void(GalleryWalk&)> open;
  // The dialog the screen opens over its page, at the window's size.
  std::function<void(GalleryWalk&)> openDialog{};
};

// Every screen, shot at each size in each language.
const std::vector<GalleryScreen> kGalleryScreens{
    {"scenes", openScenesPage},
    {"scene_colors_expanded",
     [](GalleryWalk& walk) {
       openScenes(walk);
       auto* pane = walk.shown<ColorSchemePane>();
       // The visible editor of the primary role shows that the pane is already expanded; a click
       // is needed only when it is not.
       if (!pane || pane->rgbEditor(engine::ColorRole::primary)->isVisible()) return;
       QTest::mouseClick(pane->expandButton(), Qt::LeftButton);
       EXPECT_TRUE(QTest::qWaitFor([&] { return pane->rgbEditor(engine::ColorRole::primary)->isVisible(); },
                                   kWaitMs));
     }},
    {"scene_fixture_layer", openSceneFixtureLayer},
    {"scene_color_panel", openSceneColorPanel},
    {"library_effects", [](GalleryWalk& walk) { openLibraryTab<Effects, EffectEditor>(walk, 1); }},
    {"library_effect_mixes",
     [](GalleryWalk& walk) { openLibraryTab<EffectMixes, EffectMixEditor>(walk, 0); }},
    {"library_color_schemes",
     [](GalleryWalk& walk) { openLibraryTab<EffectColorSchemes, ColorSchemeEditor>(walk, 2); }},
    {"settings_audio", [](GalleryWalk& walk) { openSettingsTab<Audio>(walk, 0); }},
    {"settings_fixtures", [](GalleryWalk& walk) { openSettingsTabDetails<Fixtures>(walk, 1); }},
    {"settings_devices", [](GalleryWalk& walk) { openSettingsTabDetails<FixtureDevices>(walk, 2); }},
    {"settings_midi", [](GalleryWalk& walk) { openSettingsTab<MidiPage>(walk, 3); }},
    {"settings_about", [](GalleryWalk& walk) { openAbout(walk); }},
    {"acknowledgments",
     [](GalleryWalk& walk) {
       About* about = openAbout(walk);
       // Licenses already on show from the size before are kept, as another push would put a
       // second page on top.
       if (!about || shownChild<Licenses>(about)) return;
       about->push(new Licenses([about] { about->pop(); }));
       walk.awaitShown<Licenses>();
     }},
    {"create_scene", openScenesPage,
     [](GalleryWalk& walk) {
       // The one api object fills each slot of the argument list, here and in the dialogs below
       // that take several.
       showCreateSceneDialog(walk.shown<ScenesPage>(), {walk.api(), walk.api(), walk.api()}, {});
     }},
    {"create_scene_fixtures", openScenesPage,
     [](GalleryWalk& walk) {
       CreateSceneDialog* dialog =
           showCreateSceneDialog(walk.shown<ScenesPage>(), {walk.api(), walk.api(), walk.api()}, {});
       // The stages are walked only after the dialog has read the colour schemes, so that the next
       // stage has its data.
       ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->colorSchemesRead(); }, kWaitMs));
       QTest::keyClicks(dialog->nameField()->field(), QStringLiteral("Late Show"));
       // One click per stage, and the next click waits until the dialog has reached the stage
       // before it. The picture is taken at the last stage, once its fixture boxes exist.
       for (CreateSceneStage next : {CreateSceneStage::colorScheme, CreateSceneStage::fixtures}) {
         dialog->primaryButton()->click();
         ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == next; }, kWaitMs));
       }
       EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->fixtureBoxes().empty(); }, kWaitMs));
     }},
    {"scene_add_fixture", openScenesPage,
     [](GalleryWalk& walk) {
       auto* editor = walk.shown<SceneEditor>();
       scene_editor::showAddFixtureDialog(editor, walk.api(), {}, {},
                                          windowHeightShare(editor, kSceneDialogShare));
     }},
    {"load_effect_mix", openScenesPage,
     [](GalleryWalk& walk) {
       auto* editor = walk.shown<SceneEditor>();
       showLoadEffectMixDialog(editor, walk.api(), {}, windowHeightShare(editor, kSceneDialogShare));
     }},
    {"load_color_scheme", openScenesPage,
     [](GalleryWalk& walk) {
       auto* editor = walk.shown<SceneEditor>();
       showLoadColorSchemeDialog(editor, walk.api(), {}, windowHeightShare(editor, kSceneDialogShare));
     }},
    {"add_midi_binding", openScenesPage,
     [](GalleryWalk& walk) {
       auto* page = walk.shown<ScenesPage>();
       // The action is built from the scene open in the editor, so the binding refers to a scene
       // that exists in the store.
       showAddMidiBindingDialog(engine::MidiAction::activateScene(page->sceneEditor()->scene().id()), page,
                                {walk.api(), walk.api()});
     }},
    {"save_changes", openScenesPage,
     [](GalleryWalk& walk) {
       // The coroutine passed in ends at once. The dialog's answer arrives only after it is
       // closed, so the task is held instead of awaited here.
       walk.holdAnswer(showSaveChangesDialog(walk.shown<ScenesPage>(), []() -> QCoro::Task<> { co_return; }));
     }},
    {"add_parameter", [](GalleryWalk& walk) { openLibraryTab<Effects, EffectEditor>(walk, 1); },
     [](GalleryWalk& walk) { showAddParameterDialog(walk.shown<EffectEditor>(), walk.api(), {}); }},
    {"create_effect", [](GalleryWalk& walk) { openLibraryTab<Effects, EffectEditor>(walk, 1); },
     [](GalleryWalk& walk) {
       // Texts are passed as pointers to AppLocalizations members rather than as strings, so the
       // row is the same for both languages.
       showTextInputDialog(walk.shown<Effects>(), {}, &AppLocalizations::create,
                           &AppLocalizations::createEffectTitle,
                           {.placeholder = &AppLocalizations::enterEffectName});
     }},
    {"replace_file", [](GalleryWalk& walk) { openLibraryTab<Effects, EffectEditor>(walk, 1); },
     [](GalleryWalk& walk) {
       walk.holdAnswer(
           showReplaceFileDialog(walk.shown<Effects>(), QStringLiteral("summer_sunset.gmeffect")));
     }},
    {"settings_add_fixture", [](GalleryWalk& walk) { openSettingsTab<Fixtures>(walk, 1); },
     [](GalleryWalk& walk) {
       settings::showAddFixtureDialog(walk.shown<Fixtures>(), {walk.api(), walk.api(), walk.api()}, {});
     }},
    {"add_mapped_device", [](GalleryWalk& walk) { openSettingsTab<Fixtures>(walk, 1); },
     [](GalleryWalk& walk) {
       // The devices are read before the dialog opens. If the read yields no value, the dialog
       // opens on an empty list.
       const auto devices = settled(walk.api().qxrootApiFixtureDeviceFixtureDeviceAll());
       showAddMappedDeviceDialog(walk.shown<Fixtures>(),
                                 devices.value_or(std::vector<engine::FixtureDevice>{}), {});
     }},
    {"add_fixture_devices", [](GalleryWalk& walk) { openSettingsTab<FixtureDevices>(walk, 2); },
     [](GalleryWalk& walk) {
       // The limits come from the window's real size, which can be larger than the row's: 1280x720
       // gives 648 and 640, and 500x400 gives 360 and 250.
       const QSize window = walk.app().size();
       showAddFixtureDevicesDialog(walk.shown<FixtureDevices>(), {walk.api(), walk.api()}, {},
                                   static_cast<int>(window.height() * 0.9), window.width() / 2);
     }},
    {"add_midi_ports", [](GalleryWalk& walk) { openSettingsTab<MidiPage>(walk, 3); },
     [](GalleryWalk& walk) {
       showAddMidiPortsDialog(walk.shown<MidiPage>(), {walk.api(), walk.api()}, {});
     }},
    {"release_notes", openScenesPage,
     [](GalleryWalk& walk) {
       // Opened directly over the home page with fixed notes, so the picture does not depend on a
       // published release.
       openAppDialog(
           walk.app().home(),
           new update::AppReleaseNotesDialog(QStringLiteral("0.1.0"),
                                             QStringLiteral("## What is new\n\n- Scenes follow the beat.\n"
                                                            "- Effects can be exported and imported."),
                                             walk.api()),
           {.heightFactor = update::AppReleaseNotesDialog::kWindowFactor,
            .widthFactor = update::AppReleaseNotesDialog::kWindowFactor});
     }},
};

// The locale builds the application, while the name only labels rows and files.
struct GalleryLanguage {
  const char* name;
  QLocale locale;
};
const std::vector<GalleryLanguage> kGalleryLanguages{{"en", QLocale(QLocale::English)},
                                                     {"fr", QLocale(QLocale::French)}};
// The large size comes first, so each screen is opened with room and then shown again in the small
// window.
const std::vector<QSize> kGallerySizes{kLargeWindow, kSmallWindow};

// Ties a fault to its screen, size and language, since faults are printed long after their row has
// passed.
struct GalleryFault {
  QString row;
  LayoutFault fault;
};

// Every page, tab and dialog of the application in both languages at the largest and the
// smallest window size, on a stand-in filled as a user's store is: each shot is saved below the
// build folder, and its widget tree is checked for controls outside the window or cut, siblings
// over each other, controls under the status box and texts elided or cut.
class PageGallery : public FrameTest {
 protected:
  // Describes one audio input, three light devices of two types and one MIDI port, so that the
  // settings pages and their dialogs have entries to lay out. The third device gives no model,
  // unlike the other two.
  QByteArray simulatedWorld() const override {
    return R"({
      "audioDevices": [{"id": "virtual-input", "name": "Virtual Input", "channels": ["Left", "Right"]}],
      "devices": [
        {"id": "wled-strip-1", "type": "wled", "name": "Desk Strip", "model": "WLED strip",
         "ipAddress": "192.168.1.31", "lightCount": 60},
        {"id": "nanoleaf-shapes-1", "type": "nanoleaf", "name": "Living Room Shapes",
         "model": "Shapes Hexagons", "ipAddress": "192.168.1.21", "lightCount": 9},
        {"id": "wled-porch", "type": "wled", "name": "Porch Light", "ipAddress": "192.168.1.40",
         "lightCount": 30}
      ],
      "midiPorts": [{"name": "Virtual Pad", "events": [{"channel": 0, "number": 36}]}],
      "timings": {"discoveryMs": 10}
    })";
  }

  // The store starts as a new user's does, with the starter library, and is filled from there.
  void SetUp() override {
    // The variable is saved and removed before the base class sets up, as it must not be seen when
    // the store starts. TearDown() puts it back.
    emptyStore_ = qgetenv("LUMEN_EMPTY_STORE");
    qunsetenv("LUMEN_EMPTY_STORE");
    FrameTest::SetUp();
    // A fatal failure in the base class leaves only its own SetUp(), so it is checked here before
    // the api is used.
    if (HasFatalFailure()) return;
    fillGalleryWorld(api());
    storeOnboarding(true, std::nullopt);
  }

  void TearDown() override {
    FrameTest::TearDown();
    // The saved value is null if the variable was not set, and then it stays unset. It is restored
    // after the base class has torn down.
    if (!emptyStore_.isNull()) qputenv("LUMEN_EMPTY_STORE", emptyStore_);
  }

  // Takes one picture. A fatal failure inside leaves this function only, so the test checks for
  // one after each call. The steps depend on each other: the window gets its size before a dialog
  // opens, and loading must end before anything is grabbed or measured.
  void shootRow(GalleryWalk& walk, const GalleryScreen& screen, QSize size, const char* language) {
    const QString row = QStringLiteral("%1 %2 %3")
                            .arg(QString::fromUtf8(screen.name), sizeName(size), QString::fromUtf8(language));
    SCOPED_TRACE(row.toStdString());
    App& app = walk.app();
    // The page first, then the window's size, so a page left before cannot hold the window larger.
    app.resize(size);
    screen.open(walk);
    app.resize(size);
    // A window whose content needs more than the size keeps its larger size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.size() == size.expandedTo(app.minimumSize()); }, kWaitMs));
    settleGallery();
    // A dialog's row leaves the page's size to the page's own row.
    if (app.size() != size && !screen.openDialog) {
      // With a minimum size of 540x380, a request for 500x400 ends at 540x400, which the wait
      // above accepts. The fault then says that the window cannot be made 500x400 because its
      // content needs 540x380.
      faults_.push_back({row,
                         {describeWidget(&app), QStringLiteral("cannot be made %1: its content needs %2")
                                                    .arg(sizeName(size), sizeName(app.minimumSize()))}});
    }
    AppDialog* dialog = nullptr;
    if (screen.openDialog) {
      // Opened only now, because several dialogs take their limits from the window's size at this
      // moment.
      screen.openDialog(walk);
      dialog = walk.awaitDialog();
      ASSERT_NE(dialog, nullptr);
    }
    QWidget* shown = dialog ? static_cast<QWidget*>(dialog) : &app;
    // A visible progress ring means that something is still loading, so the picture waits until
    // none is left in the dialog or, without one, in the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownChild<AppProgressRing>(shown) == nullptr; }, kWaitMs));
    settleGallery();
    // What a screen read last is laid out a few turns of the event loop later: a wrapped text
    // has its height once every layout above it has placed it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return layoutsSettled(&app) && layoutsSettled(shown); }, kWaitMs));

    QImage image = app.grab().toImage();
    std::vector<LayoutFault> found;
    if (auto* editor = shownChild<EffectEditor>(&app);
        editor && editor->tabView()->height() < kCodeMinimumHeight) {
      found.push_back({describeWidget(editor->tabView()),
                       QStringLiteral("squeezes the code to %1 px high").arg(editor->tabView()->height())});
    }
    if (dialog) {
      // The dialog is a window of its own and missing from the grab of the application, so it is
      // painted on top. The painter ends with this block, before the image is saved.
      QPainter painter(&image);
      // The difference of the two global corners is the dialog's place within the window: with the
      // window at (100, 80) and the dialog at (140, 110) it is drawn at (40, 30).
      painter.drawImage(dialog->mapToGlobal(QPoint(0, 0)) - app.mapToGlobal(QPoint(0, 0)),
                        dialog->grab().toImage());
      found = findLayoutFaults(dialog);
      for (LayoutFault& fault : findDialogBoxFaults(dialog->box(), &app)) found.push_back(std::move(fault));
    } else {
      found = findLayoutFaults(&app, {app.findChild<StatusWidget*>()->box()});
    }
    const QString file =
        QStringLiteral(GALLERY_SCREENSHOT_DIR "/%1_%2_%3.png")
            .arg(QString::fromUtf8(screen.name), sizeName(size), QString::fromUtf8(language));
    // Saving an image does not create folders. mkpath() also succeeds when the folder is already
    // there.
    QDir().mkpath(QStringLiteral(GALLERY_SCREENSHOT_DIR));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    for (LayoutFault& fault : found) faults_.push_back({row, std::move(fault)});
    // A dialog left open would be taken for the next row's own by awaitDialog().
    walk.closeDialogs();
  }

  // Runs once after all rows, so one failing run lists every collected fault. Each is printed on
  // its own line as well as in the failure message.
  void report() {
    QStringList lines;
    for (const GalleryFault& fault : faults_) {
      const QString line = QStringLiteral("%1: %2 %3").arg(fault.row, fault.fault.widget, fault.fault.fault);
      std::cout << "[FAULT] " << line.toStdString() << '\n';
      lines << line;
    }
    EXPECT_TRUE(lines.isEmpty()) << lines.size() << " layout faults:\n" << lines.join('\n').toStdString();
  }

  QByteArray emptyStore_;
  std::vector<GalleryFault> faults_;
};

TEST_F(PageGallery, EveryScreenAtBothWindowSizesInBothLanguages) {
  for (const GalleryLanguage& language : kGalleryLanguages) {
    // Each language gets its own application, which is dropped before the next one is made. The
    // reference and the walk built on it must not be used after dropApp().
    App& app = makeApp(language.locale);
    app.resize(kLargeWindow);
    showReady();
    if (HasFatalFailure()) return;
    GalleryWalk walk(app, api());
    for (const GalleryScreen& screen : kGalleryScreens) {
      for (QSize size : kGallerySizes) {
        shootRow(walk, screen, size, language.name);
        // A fatal failure ends the whole test, because later rows would start from a screen in an
        // unknown state.
        if (HasFatalFailure()) return;
      }
    }
    dropApp();
  }
  report();
}

}  // namespace
}  // namespace glowmere::testing
