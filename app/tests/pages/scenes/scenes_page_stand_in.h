#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "bridge/simulated_world_fixture.h"
#include "editors/preview_fixture.h"
#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_pulldown_button.h"
#include "kit/widgets/app_text_box.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/text_input_dialog.h"
#include "pages/page_harness.h"
#include "pages/scenes/add_midi_binding_dialog.h"
#include "pages/scenes/edited_scene.h"
#include "pages/scenes/scene_list.h"
#include "pages/scenes/scene_row.h"
#include "pages/scenes/scenes_page.h"

namespace glowmere::testing {

using engine::testing::awaitTask;
using engine::testing::awaitVoid;
using engine::testing::failureMessage;

// The Scenes page on the engine stand-in (its simulated world, a fresh store), mounted in the
// page harness. The page is made by openPage, once the test has stored what it starts with.
class ScenesPageStandIn : public engine::testing::SimulatedWorldTest {
 protected:
  // The menu of a row, in order.
  enum MenuItem { kRename, kDuplicate, kDelete, kAddMidiBinding };

  void SetUp() override {
    SimulatedWorldTest::SetUp();
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    forgetEarlierTests();
  }

  void TearDown() override {
    harness_.reset();
    // A preview still being deleted ends on this test's engine, not on the next test's.
    EXPECT_TRUE(QTest::qWaitFor([] { return PreviewFixtureFixed::sessionsAlive() == 0; }, 10000));
    settle();
    EXPECT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    SimulatedWorldTest::TearDown();
  }

  // The stand-in keeps the playing scene and the MIDI bindings when it restarts on another data
  // folder, so an earlier test of this process may have left them. A scene stored under the
  // playing id and deleted ends the playing; the bindings are removed.
  void forgetEarlierTests() {
    if (const std::optional<std::int64_t> left = engineActiveScene()) {
      const engine::EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
      const engine::Scene stray =
          value(api().qxrootApiSceneSceneCreate(QStringLiteral("stray"), scheme)).copyWith({.id = *left});
      done(api().qxrootApiSceneSceneWrite(stray));
      done(api().qxrootApiSceneSceneDelete(stray));
    }
    for (const engine::MidiBinding& binding : value(api().qxrootApiMidiMidiBindingList())) {
      done(api().qxrootApiMidiMidiBindingRemove(binding));
    }
    ASSERT_EQ(engineActiveScene(), std::nullopt);
  }

  // Stores scenes with these names, in this order.
  std::vector<engine::Scene> storeScenes(const std::vector<QString>& names) {
    std::vector<engine::Scene> scenes;
    const engine::EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
    for (const QString& name : names) {
      scenes.push_back(value(api().qxrootApiSceneSceneCreate(name, scheme)));
      // The stand-in's create answers the new scene without storing it.
      done(api().qxrootApiSceneSceneWrite(scenes.back()));
    }
    return scenes;
  }

  // Mounts the page and waits until it has loaded and listens to the app events.
  void openPage(const QLocale& locale = QLocale(QLocale::English)) {
    harness_ = std::make_unique<PageHarness>(api(), locale);
    page_ = new ScenesPage({api(), api(), api(), api(), api(), api(), api(), api()});
    harness_->mount(page_);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return controller().loaded() && controller().watchingSceneEvents(); }));
  }

  ScenesController& controller() { return page_->controller(); }
  SceneList* list() { return page_->sceneList(); }
  PageHarness& harness() { return *harness_; }

  SceneRow* row(std::int64_t id) {
    SceneRow* found = list()->row(id);
    if (!found) throw std::runtime_error("the list has no row for scene " + std::to_string(id));
    return found;
  }

  // The ids of the rows, top to bottom.
  std::vector<std::int64_t> rowIds() {
    std::vector<std::int64_t> ids;
    for (SceneRow* sceneRow : list()->rows()) ids.push_back(sceneRow->params().scene.id);
    return ids;
  }

  std::vector<std::int64_t> storedIds() {
    std::vector<std::int64_t> ids;
    for (const engine::SceneItem& item : value(api().qxrootApiSceneSceneList())) ids.push_back(item.id);
    return ids;
  }

  std::optional<std::int64_t> engineActiveScene() { return value(api().qxrootApiSceneSceneActiveSceneId()); }

  void clickPlay(std::int64_t id) {
    QTest::mouseClick(row(id)->playButton(), Qt::LeftButton, {}, row(id)->playButton()->rect().center());
  }

  // A click on the row beside its buttons, where the name is.
  void clickRow(std::int64_t id) {
    SceneRow* target = row(id);
    const QPoint onName(target->width() / 2, target->height() / 2);
    QTest::mousePress(target, Qt::LeftButton, {}, onName);
    QTest::mouseRelease(target, Qt::LeftButton, {}, onName);
  }

  void chooseFromMenu(std::int64_t id, MenuItem item) {
    AppPulldownButton* button = row(id)->menuButton();
    QTest::mouseClick(button->iconButton(), Qt::LeftButton, {}, button->iconButton()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->menu() && button->menu()->isVisible(); }));
    QAction* action = button->menu()->actions().at(item);
    button->menu()->hide();
    action->trigger();
  }

  // Presses the row at `from`, moves it and lets it go over the row at `to`: past its middle when
  // moving down, above it when moving up, and just off the press point when it is the same row.
  void dragRow(int from, int to) {
    const std::vector<SceneRow*> rows = list()->rows();
    SceneRow* source = rows.at(static_cast<std::size_t>(from));
    SceneRow* target = rows.at(static_cast<std::size_t>(to));
    const QPoint start(source->width() / 2, source->height() / 2);
    const QPoint nudge(0, QApplication::startDragDistance() + 2);
    const QPoint end =
        from == to ? start + nudge
                   : source->mapFromGlobal(target->mapToGlobal(QPoint(
                         target->width() / 2, to > from ? target->height() * 3 / 4 : target->height() / 4)));
    sendMouse(source, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(source, QEvent::MouseMove, start + nudge, Qt::LeftButton);
    sendMouse(source, QEvent::MouseMove, end, Qt::LeftButton);
    sendMouse(source, QEvent::MouseButtonRelease, end, Qt::NoButton);
  }

  static void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  // The dialog on screen once it is shown.
  AppDialog* shownDialog() {
    AppDialog* dialog = nullptr;
    const bool shown = QTest::qWaitFor([&dialog] {
      dialog = openDialog();
      return dialog != nullptr;
    });
    if (!shown || !QTest::qWaitForWindowExposed(dialog)) throw std::runtime_error("no dialog was shown");
    return dialog;
  }

  static QString titleOf(AppDialog* dialog) { return dialog->findChildren<QLabel*>().at(0)->text(); }

  bool closes(AppDialog* dialog) {
    QPointer<AppDialog> watched(dialog);
    return QTest::qWaitFor([&watched] { return !watched || !watched->isVisible(); });
  }

  // Types the text into the open text dialog and presses its button.
  void submitText(AppDialog* dialog, const QString& text) {
    auto* content = dialog->findChild<TextInputDialog*>();
    QTest::keyClicks(content->field()->field(), text);
    QTest::mouseClick(content->submitButton(), Qt::LeftButton);
  }

  // Deletes a scene through its menu and the alert's destructive button; answers the alert's title.
  QString deleteThroughMenu(std::int64_t id) {
    chooseFromMenu(id, kDelete);
    AppDialog* alert = shownDialog();
    const QString title = titleOf(alert);
    AppButton* confirm = buttonLabelled(alert, AppLocalizations::of(*page_).delete_());
    if (!confirm) throw std::runtime_error("the alert has no delete button");
    EXPECT_EQ(confirm->params().style, AppButtonStyle::destructive);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_TRUE(closes(alert));
    return title;
  }

  // The simulated port "Pad", connected.
  engine::MidiPortId connectPad() {
    for (const engine::MidiPortId& port : value(api().qxrootApiMidiMidiPortIdAvailable())) {
      if (port.name == QStringLiteral("Pad")) {
        done(api().qxrootApiMidiMidiPortIdConnect(port));
        return port;
      }
    }
    throw std::runtime_error("the simulated world has no port Pad");
  }

  // Plays an event on a connected port, as a controller would.
  void injectMidi(const engine::MidiEvent& event) {
    api().wire().wire__qxroot__api__testing__inject_midi_event(
        engine::cst_encode_box_autoadd_midi_event(api().platform(), event));
  }

  // Opens the binding dialog from a row's menu and waits until it listens to the MIDI events.
  AddMidiBindingDialog* openBindingDialog(std::int64_t id) {
    chooseFromMenu(id, kAddMidiBinding);
    auto* content = shownDialog()->findChild<AddMidiBindingDialog*>();
    if (!content) throw std::runtime_error("the dialog is not the binding dialog");
    // The MIDI module attaches the listener before it answers its next call.
    value(api().qxrootApiMidiMidiBindingList());
    return content;
  }

  // Waits until the page opened this scene, or none.
  bool opens(std::optional<std::int64_t> id) {
    return QTest::qWaitFor(
        [this, id] { return controller().openSceneId() == id && controller().selectedSceneId() == id; });
  }

  template <typename T>
  T value(QCoro::Task<T> task) {
    auto result = awaitTask(std::move(task));
    if (!result.value) throw std::runtime_error(failureMessage(result.failure).toStdString());
    return std::move(*result.value);
  }

  void done(QCoro::Task<> task) {
    const auto result = awaitVoid(std::move(task));
    if (result.failure) throw std::runtime_error(failureMessage(result.failure).toStdString());
  }

  std::unique_ptr<PageHarness> harness_;
  ScenesPage* page_ = nullptr;
};

}  // namespace glowmere::testing
