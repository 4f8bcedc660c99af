/*
 * Assembles the Scenes page and connects its widgets to the controller. State flows one way: each
 * changed() runs rebuild, which gives the list new params, picks the loading, empty or editor view
 * and then creates, updates or removes the editor. Input flows back through callbacks that start
 * controller coroutines without awaiting them; create, rename, duplicate and delete go through a
 * dialog first. Callbacks that call the controller directly hold it by QPointer, because a dialog
 * or task may finish after it is gone.
 */
#include "pages/scenes/scenes_page.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/data/app_events_relay.h"
#include "kit/l10n/app_localizations.h"
#include "kit/navigation/app_navigation.h"
#include "kit/widgets/app_alert.h"
#include "kit/widgets/app_progress_ring.h"
#include "kit/widgets/page_container.h"
#include "kit/widgets/text_input_dialog.h"
#include "pages/common/unawaited_task.h"
#include "pages/scene_editor/scene_editor.h"
#include "pages/scenes/create_scene_dialog.h"
#include "pages/scenes/grooved_splitter.h"
#include "pages/scenes/scene_list.h"

namespace glowmere {

namespace {

constexpr const char* kDuplicateSceneTitle = "Duplicate Scene";

void unawaitedOnPage(QCoro::Task<> task, const char* operation) {
  runUnawaited(std::move(task), QString::fromUtf8(ScenesController::kLoggerName),
               QString::fromUtf8(operation));
}

// The delete runs once its alert has closed, so the unsaved-changes question it may ask does not
// open over the Delete alert.
QCoro::Task<> deleteWhenConfirmed(QCoro::Task<std::optional<AppAlertResult>> alert,
                                  QPointer<ScenesController> controller, std::int64_t id) {
  const std::optional<AppAlertResult> result = co_await std::move(alert);
  // An empty result does not equal primary, so an alert that ends without an answer deletes
  // nothing. The controller is checked only now, since it may have gone while the alert was open.
  if (result == AppAlertResult::primary && controller) co_await controller->deleteScene(id);
}

}  // namespace

ScenesPage::ScenesPage(ScenesEngine engine, ShowCreateSceneDialog showCreateSceneDialog, QWidget* parent)
    : QWidget(parent), engine_(engine), showCreateSceneDialog_(std::move(showCreateSceneDialog)) {
  // A caller may supply its own dialog; an empty function selects the standard one, which keeps
  // its own copy of the engine references.
  if (!showCreateSceneDialog_) {
    showCreateSceneDialog_ = [engine](QWidget* parent, std::function<void(const engine::Scene&)> onCreated) {
      // The constructor parameter of the same name hides the free function, hence the qualified
      // call.
      glowmere::showCreateSceneDialog(parent, {engine.scenes, engine.fixtures, engine.colors},
                                      std::move(onCreated));
    };
  }
  // The navigation is looked up at each request, so the page need not be in its final place in the
  // widget tree yet.
  controller_ = new ScenesController(
      engine_.scenes, engine_.fixtures, [this] { return AppNavigation::of(this).requestNavigation(); }, this);

  // The empty params are a placeholder until the rebuild at the end of the constructor; no
  // callback is set before that.
  sceneList_ = new SceneList({}, {engine_.midi, engine_.scenes});
  sceneList_->setObjectName(QStringLiteral("sceneList"));
  sceneList_->setMinimumWidth(kSceneListMinimumWidth);

  editorArea_ = new QStackedWidget();
  editorArea_->setObjectName(QStringLiteral("editor"));
  loadingView_ = new QWidget();
  auto* centred = new QVBoxLayout(loadingView_);
  centred->addWidget(new AppProgressRing(), 0, Qt::AlignCenter);
  emptyView_ = new QWidget();
  // Just a holder: showSceneEditor puts the actual editor into its layout once a scene is open.
  editorView_ = new QWidget();
  editorView_->setObjectName(QStringLiteral("sceneEditor"));
  auto* editorHolder = new QVBoxLayout(editorView_);
  editorHolder->setContentsMargins(0, 0, 0, 0);
  editorArea_->addWidget(loadingView_);
  editorArea_->addWidget(emptyView_);
  editorArea_->addWidget(editorView_);

  splitter_ = new GroovedSplitter();
  splitter_->addWidget(sceneList_);
  splitter_->addWidget(editorArea_);
  // Width gained by resizing the window goes to the editor, while the list keeps its own.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({kSceneListWidth, 1'000'000});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageContainer(splitter_, {}));

  // Connected before start(), so that no change made while loading is missed.
  connect(controller_, &ScenesController::changed, this, &ScenesPage::rebuild);
  // Nothing has been emitted yet, so this first call gives the list its callbacks and shows the
  // loading view.
  rebuild();
  controller_->start();
  // The page listens once it is in place under the app-event relay, after its first frame.
  QTimer::singleShot(0, this, [this] { controller_->watchSceneEvents(AppEvents::of(this)); });
}

void ScenesPage::rebuild() {
  const ScenesController& state = *controller_;
  const QPointer<ScenesController> controller(controller_);
  // Turns a controller method into a callback that forwards its arguments and does nothing once
  // the controller is gone. A row moved from 0 to 2 thus becomes reorderScenes(0, 2), started
  // without waiting.
  const auto start = [controller](auto operation, const char* what) {
    return [controller, operation, what](auto... arguments) {
      if (controller) unawaitedOnPage(((*controller).*operation)(arguments...), what);
    };
  };
  // The selected row is the scene actually open, not the one last clicked: the highlight moves
  // when the read has answered, and stays put if the guard refuses.
  sceneList_->setParams({
      .scenes = state.sceneItems(),
      .onReorder = start(&ScenesController::reorderScenes, "Reordering the scenes"),
      .onCreate = [this] { createScene(); },
      .onRename = [this](std::int64_t id) { renameScene(id); },
      .onDuplicate = [this](std::int64_t id) { duplicateScene(id); },
      .onDelete = [this](std::int64_t id) { deleteScene(id); },
      .onSelect =
          [controller](std::int64_t id) {
            if (controller) unawaitedOnPage(controller->selectScene(id), "Opening a scene");
          },
      .onActivate = start(&ScenesController::activateScene, "Playing a scene"),
      .selectedSceneId = state.openSceneId(),
      .activeSceneId = state.activeSceneId(),
  });
  // Loading is tested first, so the empty view cannot appear before the fixtures and the active
  // scene id have been read.
  if (!state.loaded()) {
    editorArea_->setCurrentWidget(loadingView_);
  } else if (!state.openScene()) {
    editorArea_->setCurrentWidget(emptyView_);
  } else {
    editorArea_->setCurrentWidget(editorView_);
  }
  showSceneEditor();
}

// One editor serves every scene: it is made when the first scene opens, gets new params on each
// later rebuild and is deleted when no scene is open.
void ScenesPage::showSceneEditor() {
  const ScenesController& state = *controller_;
  // The values below are dereferenced without further checks, so this must return whenever one is
  // absent. Deleting a null editor does nothing, which makes repeated calls without a scene
  // harmless.
  if (!state.loaded() || !state.openScene() || !state.selectedSceneId()) {
    // Its end clears its guard.
    delete std::exchange(sceneEditor_, nullptr);
    return;
  }
  const QPointer<ScenesController> controller(controller_);
  // The scene passed is the last stored version, also after an unsaved edit; the controller keeps
  // the edited copy apart. Until the fixtures are read, the editor gets an empty map.
  SceneEditor::Params params{.sceneId = *state.selectedSceneId(),
                             .scene = *state.openScene(),
                             .activeSceneId = state.activeSceneId(),
                             .fixtures = state.fixtures().value_or(FixtureMap{}),
                             .onSceneUpdated = [controller](const engine::Scene& scene, bool dirty) {
                               if (controller) controller->sceneUpdated(scene, dirty);
                             }};
  if (sceneEditor_) {
    sceneEditor_->setParams(std::move(params));
    return;
  }
  sceneEditor_ = new SceneEditor({engine_.scenes, engine_.mixes, engine_.colors, engine_.fixtures,
                                  engine_.previews, engine_.effects, engine_.transforms},
                                 std::move(params));
  // The editor is made without a parent; adding it to this layout makes editorView_ its owner.
  editorView_->layout()->addWidget(sceneEditor_);
}

void ScenesPage::createScene() {
  const QPointer<ScenesController> controller(controller_);
  // The callback's scene is a reference, which sceneCreated copies into its own parameter before
  // it first waits.
  showCreateSceneDialog_(this, [controller](const engine::Scene& scene) {
    if (controller) unawaitedOnPage(controller->sceneCreated(scene), "Opening the created scene");
  });
}

// The dialog receives accessors into AppLocalizations instead of finished strings, so it looks up
// the texts itself. The new name comes back through the callback, possibly after this page has
// gone.
void ScenesPage::renameScene(std::int64_t id) {
  const QPointer<ScenesController> controller(controller_);
  showTextInputDialog(
      this,
      [controller, id](const QString& name) {
        if (controller) unawaitedOnPage(controller->renameScene(id, name), "Renaming a scene");
      },
      &AppLocalizations::rename,
      [](const AppLocalizations& texts) { return texts.rename() + QStringLiteral(" ") + texts.scene(0); },
      {.placeholder = &AppLocalizations::renameScenePlaceholder});
}

// Takes the same path as renameScene with other texts; afterwards the controller tries to open the
// copy.
void ScenesPage::duplicateScene(std::int64_t id) {
  const QPointer<ScenesController> controller(controller_);
  showTextInputDialog(
      this,
      [controller, id](const QString& name) {
        if (controller) unawaitedOnPage(controller->duplicateScene(id, name), "Duplicating a scene");
      },
      &AppLocalizations::duplicate,
      [](const AppLocalizations&) { return QString::fromUtf8(kDuplicateSceneTitle); },
      {.placeholder = &AppLocalizations::duplicateScenePlaceholder});
}

void ScenesPage::deleteScene(std::int64_t id) {
  const QPointer<ScenesController> controller(controller_);
  QLabel* question = alertMessage(&AppLocalizations::deleteSceneConfirmation);
  // The button's own action is an empty coroutine, as the work depends on the alert's result.
  // deleteWhenConfirmed takes its arguments by value, because it is still waiting after this
  // function has returned.
  unawaitedOnPage(
      deleteWhenConfirmed(
          showAppAlertDialog(
              this, question,
              [](const AppLocalizations& texts) {
                return texts.delete_() + QStringLiteral(" ") + texts.scene(0) + QStringLiteral("?");
              },
              {.primaryAction = AppAlertAction{&AppLocalizations::delete_, AppButtonStyle::destructive,
                                               []() -> QCoro::Task<> { co_return; }}}),
          controller, id),
      "Deleting a scene");
}

}  // namespace glowmere
