/*
 * Runs the scene operations as coroutines against the engine and keeps the results in members,
 * announcing them through changed(). A coroutine may outlive the controller, so each holds a
 * QPointer and checks it after a wait before it touches a member. Opening a scene passes from
 * selectScene through the navigation guard to openAllowed and loadScene, carrying a selection
 * number that lets a newer request overtake an older one. The global editedScene is set after
 * changed() has been emitted.
 */
#include "pages/scenes/scenes_controller.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "pages/common/unawaited_task.h"
#include "pages/scenes/edited_scene.h"

namespace glowmere {

namespace {

void unawaitedInController(QCoro::Task<> task, const char* operation) {
  runUnawaited(std::move(task), QString::fromUtf8(ScenesController::kLoggerName),
               QString::fromUtf8(operation));
}

}  // namespace

ScenesController::ScenesController(engine::SceneApi& scenes, engine::FixtureApi& fixtures,
                                   RequestNavigation requestNavigation, QObject* parent)
    : QObject(parent),
      scenes_(scenes),
      fixtureApi_(fixtures),
      requestNavigation_(std::move(requestNavigation)) {}

ScenesController::~ScenesController() {
  editedScene.setValue(std::nullopt);
  // The listener captures this, so it is cut off while the members it writes still exist.
  sceneEventSubscription_.cancel();
}

std::optional<std::int64_t> ScenesController::openSceneId() const {
  if (!openScene_) return std::nullopt;
  return openScene_->id();
}

// The two tasks run side by side and may finish in either order; loaded_ does not wait for the
// list.
void ScenesController::start() {
  unawaitedInController(refreshScenes(), "Reading the scene list");
  unawaitedInController(startLoading(), "Loading the scenes page");
}

QCoro::Task<> ScenesController::startLoading() {
  QPointer<ScenesController> self(this);
  // Awaited first, so that fixtures_ is filled before a scene is opened from here.
  co_await refreshFixtures();
  if (!self) co_return;
  const std::optional<std::int64_t> active = co_await scenes_.qxrootApiSceneSceneActiveSceneId();
  if (!self) co_return;
  if (active) {
    // Not waited for: loaded_ turns true while the read may still be under way, and until
    // openScene_ is set the page shows its empty view.
    unawaitedInController(selectScene(*active), "Opening the active scene");
    activeSceneId_ = active;
  }
  loaded_ = true;
  emit changed();
}

void ScenesController::watchSceneEvents(AppEventsState& events) {
  sceneEventSubscription_ =
      events.listen(QString::fromUtf8(kLoggerName), [this](const engine::AppEvent& event) {
        // Only the active scene is followed; the editor stays on its scene.
        if (const auto* sceneChanged = event.as<engine::AppEvent_SceneChanged>()) {
          activeSceneId_ = sceneChanged->field0;
          emit changed();
        }
      });
  watching_ = true;
  emit changed();
}

QCoro::Task<> ScenesController::refreshScenes() {
  QPointer<ScenesController> self(this);
  // The number is taken before the wait. If refresh 1 answers after refresh 2 has begun, 1 no
  // longer equals refreshes_ and its items are dropped, even when they arrive last.
  const std::uint64_t refresh = ++refreshes_;
  std::vector<engine::SceneItem> items = co_await scenes_.qxrootApiSceneSceneList();
  if (!self || refresh != refreshes_) co_return;
  sceneItems_ = std::move(items);
  emit changed();
}

QCoro::Task<> ScenesController::refreshFixtures() {
  QPointer<ScenesController> self(this);
  FixtureMap map = co_await allMap(fixtureApi_);
  if (!self) co_return;
  fixtures_ = std::move(map);
  emit changed();
}

QCoro::Task<> ScenesController::selectScene(std::optional<std::int64_t> id) {
  QPointer<ScenesController> self(this);
  // Counted before the early return, so choosing the open scene again cancels a pending change:
  // with A open and B still being read, selecting A makes B's answer stale and A stays.
  const std::uint64_t selection = ++selections_;
  if (id == openSceneId()) co_return;
  const bool allowed = co_await requestNavigation_();
  // The guard may take its time, so a newer selection can have started meanwhile.
  if (!self || !allowed || selection != selections_) co_return;
  openAllowed(id, selection);
}

// Closing needs no engine call and takes effect at once. The caller passes the current value of
// selections_, otherwise loadScene would drop its own answer.
void ScenesController::openAllowed(std::optional<std::int64_t> id, std::uint64_t selection) {
  if (!id) {
    openScene_.reset();
    unsavedScene_.reset();
    selectedSceneId_.reset();
    emit changed();
    editedScene.setValue(std::nullopt);
    return;
  }
  unawaitedInController(loadScene(*id, selection), "Opening a scene");
}

QCoro::Task<> ScenesController::loadScene(std::int64_t id, std::uint64_t selection) {
  QPointer<ScenesController> self(this);
  engine::Scene scene = co_await scenes_.qxrootApiSceneSceneRead(id);
  if (!self || selection != selections_) co_return;
  // State changes only after the read has answered, so the previous scene stays open until then,
  // and also if the read throws.
  selectedSceneId_ = id;
  openScene_ = scene;
  unsavedScene_.reset();
  emit changed();
  editedScene.setValue(std::move(scene));
}

// Asks the engine which scene is active instead of relying on activeSceneId_, and does nothing if
// it is this one. Without an unsaved copy the scene is activated and then opened; with one, the
// edited copy is run after the switch. activeSceneId_ itself is left to the scene-changed event.
QCoro::Task<> ScenesController::activateScene(std::int64_t id) {
  QPointer<ScenesController> self(this);
  const std::optional<std::int64_t> active = co_await scenes_.qxrootApiSceneSceneActiveSceneId();
  if (!self || active == id) co_return;
  if (!unsavedScene_ || unsavedScene_->id() != id) {
    co_await scenes_.qxrootApiSceneSceneActivateById(id);
    if (!self) co_return;
    co_await selectScene(id);
    co_return;
  }
  // Copied before the wait, since unsavedScene_ may be empty or belong to another scene
  // afterwards.
  engine::Scene edited = *unsavedScene_;
  co_await scenes_.qxrootApiSceneSceneActivateById(id);
  if (!self) co_return;
  // The latest edits, should more have arrived while the engine switched.
  if (unsavedScene_ && unsavedScene_->id() == id) edited = *unsavedScene_;
  co_await scenes_.qxrootApiSceneSceneRun(edited);
}

void ScenesController::sceneUpdated(const engine::Scene& scene, bool dirty) {
  // The first test matters when nothing is selected and nothing is active: two empty ids compare
  // equal.
  if (selectedSceneId_ && selectedSceneId_ == activeSceneId_) {
    unawaitedInController(scenes_.qxrootApiSceneSceneRun(scene), "Playing the edited scene");
  }
  // An edit leaves openScene_ at its last stored version; a save replaces it and drops the unsaved
  // copy.
  if (dirty) {
    unsavedScene_ = scene;
  } else {
    unsavedScene_.reset();
    openScene_ = scene;
  }
  emit changed();
  editedScene.setValue(scene);
}

// Starts from the scene as the engine reads it, not from unsavedScene_, so renaming does not write
// the editor's unsaved edits.
QCoro::Task<> ScenesController::renameScene(std::int64_t id, QString name) {
  QPointer<ScenesController> self(this);
  const engine::Scene scene = co_await scenes_.qxrootApiSceneSceneRead(id);
  if (!self) co_return;
  // A named value: g++ 12 destroys a temporary inside a co_await expression twice.
  const engine::Scene renamed = scene.copyWith({.name = std::move(name)});
  co_await scenes_.qxrootApiSceneSceneWrite(renamed);
  if (!self) co_return;
  // The editor takes the new name into its record, so a later save cannot write the old one back.
  if (openScene_ && openScene_->id() == id) {
    openScene_ = renamed;
    emit changed();
  }
  unawaitedInController(refreshScenes(), "Reading the scene list");
}

QCoro::Task<> ScenesController::duplicateScene(std::int64_t id, QString name) {
  QPointer<ScenesController> self(this);
  const engine::Scene scene = co_await scenes_.qxrootApiSceneSceneRead(id);
  if (!self) co_return;
  const engine::Scene copy = co_await scenes_.qxrootApiSceneSceneDuplicate(scene, name);
  if (!self) co_return;
  // The copy is written before the list is read again and before selectScene reads it by id.
  co_await scenes_.qxrootApiSceneSceneWrite(copy);
  if (!self) co_return;
  co_await scenes_.qxrootApiSceneSceneLoad(copy);
  if (!self) co_return;
  co_await refreshScenes();
  if (!self) co_return;
  // This passes the guard like any selection: a refusal leaves the new copy in the list and the
  // current scene open.
  co_await selectScene(copy.id());
}

QCoro::Task<> ScenesController::deleteScene(std::int64_t id) {
  QPointer<ScenesController> self(this);
  // The open scene's unsaved edits are settled while the scene still exists: a save after the
  // delete would store it again, a discard would read a scene that is gone.
  if (selectedSceneId_ == id) {
    const bool allowed = co_await requestNavigation_();
    if (!self || !allowed) co_return;
  }
  const engine::Scene scene = co_await scenes_.qxrootApiSceneSceneRead(id);
  if (!self) co_return;
  co_await scenes_.qxrootApiSceneSceneDelete(scene);
  if (!self) co_return;
  co_await refreshScenes();
  // Checked again after the waits, as another scene may have been opened meanwhile. Deleting 5
  // from the list 5, 8 then opens 8; deleting the last scene passes none and closes the editor.
  if (!self || selectedSceneId_ != scene.id()) co_return;
  // The editor's edits were settled above; leaving the deleted scene asks nothing more.
  const std::optional<std::int64_t> next =
      sceneItems_.empty() ? std::nullopt : std::optional<std::int64_t>(sceneItems_.front().id);
  if (next == openSceneId()) co_return;
  // Taking a new number makes any selection still under way stale.
  openAllowed(next, ++selections_);
}

QCoro::Task<> ScenesController::reorderScenes(int from, int to) {
  QPointer<ScenesController> self(this);
  const auto count = static_cast<int>(sceneItems_.size());
  if (from < 0 || from >= count || to < 0 || to >= count) co_return;
  // Erasing first makes `to` the final index: moving 0 to 2 in A, B, C, D gives B, C, D and then
  // B, C, A, D. The new order is shown before the engine has answered.
  engine::SceneItem moved = sceneItems_[static_cast<std::size_t>(from)];
  sceneItems_.erase(sceneItems_.begin() + from);
  sceneItems_.insert(sceneItems_.begin() + to, std::move(moved));
  emit changed();
  std::vector<std::int64_t> ids;
  ids.reserve(sceneItems_.size());
  for (const engine::SceneItem& item : sceneItems_) ids.push_back(item.id);
  // C++ forbids co_await inside a catch block, so the exception is kept, the list is read again
  // outside it, and the caller still gets the failure.
  std::exception_ptr refused;
  try {
    co_await scenes_.qxrootApiSceneSceneReorder(ids);
  } catch (...) {
    refused = std::current_exception();
  }
  if (!refused || !self) co_return;
  // The rows would otherwise keep an order the engine did not store.
  co_await refreshScenes();
  std::rethrow_exception(refused);
}

// Taken by value, because the coroutine goes on after the caller's scene may be gone.
QCoro::Task<> ScenesController::sceneCreated(engine::Scene scene) {
  QPointer<ScenesController> self(this);
  co_await refreshScenes();
  if (!self) co_return;
  co_await selectScene(scene.id());
}

}  // namespace glowmere
