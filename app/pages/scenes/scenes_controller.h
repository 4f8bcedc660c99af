#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/fixture_api.h"
#include "bridge/api/scene.h"
#include "bridge/api/scene_api.h"
#include "kit/data/app_events_relay.h"
#include "pages/scene_editor/fixture_extra.h"

namespace glowmere {

// The state of the Scenes page and every scene operation on the list as a whole, without widgets:
// the list as last read, the scene open in the editor and its latest unsaved copy, the active
// scene and the fixtures. Each change of state emits changed(), on which the page rebuilds.
class ScenesController : public QObject {
  Q_OBJECT

 public:
  // Asks the open editor's unsaved-changes guard whether the editor may leave its scene.
  using RequestNavigation = std::function<QCoro::Task<bool>()>;

  static constexpr const char* kLoggerName = "glowmere.scenes";

  ScenesController(engine::SceneApi& scenes, engine::FixtureApi& fixtures,
                   RequestNavigation requestNavigation, QObject* parent = nullptr);
  // Clears the global editedScene and ends the app-event subscription.
  ~ScenesController() override;

  // Reads the list without waiting for it, then the fixtures and the active scene, which it opens.
  void start();
  // Follows the engine's active scene from now on.
  void watchSceneEvents(AppEventsState& events);

  const std::vector<engine::SceneItem>& sceneItems() const { return sceneItems_; }
  const std::optional<engine::Scene>& openScene() const { return openScene_; }
  std::optional<std::int64_t> openSceneId() const;
  std::optional<std::int64_t> selectedSceneId() const { return selectedSceneId_; }
  const std::optional<FixtureMap>& fixtures() const { return fixtures_; }
  const std::optional<engine::Scene>& unsavedScene() const { return unsavedScene_; }
  std::optional<std::int64_t> activeSceneId() const { return activeSceneId_; }
  bool loaded() const { return loaded_; }
  bool watchingSceneEvents() const { return watching_; }

  // A list answered after a later refresh began is dropped.
  QCoro::Task<> refreshScenes();
  QCoro::Task<> refreshFixtures();
  // Opens the scene, or closes the open one (none), when the guard allows it; the scene is read
  // without being awaited. A read answered after a later select began is dropped.
  QCoro::Task<> selectScene(std::optional<std::int64_t> id);
  // Plays the scene; an unsaved copy of it is played as edited.
  QCoro::Task<> activateScene(std::int64_t id);
  // What the editor reports after every edit (dirty) and every save (not dirty).
  void sceneUpdated(const engine::Scene& scene, bool dirty);
  QCoro::Task<> renameScene(std::int64_t id, QString name);
  QCoro::Task<> duplicateScene(std::int64_t id, QString name);
  // Deleting the open scene asks the guard first; a refusal cancels the delete.
  QCoro::Task<> deleteScene(std::int64_t id);
  // Moves the row at `from` to the final index `to` and stores the order; a refused order is
  // read back, so the rows show what is stored.
  QCoro::Task<> reorderScenes(int from, int to);
  // After the create dialog stored a scene: the list is read again and the new scene opened.
  QCoro::Task<> sceneCreated(engine::Scene scene);

 signals:
  void changed();

 private:
  QCoro::Task<> startLoading();
  // Opens `id` (none: closes the open scene) once leaving the open one was allowed.
  void openAllowed(std::optional<std::int64_t> id, std::uint64_t selection);
  QCoro::Task<> loadScene(std::int64_t id, std::uint64_t selection);

  engine::SceneApi& scenes_;
  engine::FixtureApi& fixtureApi_;
  RequestNavigation requestNavigation_;

  std::vector<engine::SceneItem> sceneItems_;
  std::optional<engine::Scene> openScene_;
  std::optional<std::int64_t> selectedSceneId_;
  std::optional<FixtureMap> fixtures_;
  std::optional<engine::Scene> unsavedScene_;
  std::optional<std::int64_t> activeSceneId_;
  bool loaded_ = false;
  bool watching_ = false;
  AppEventsState::Subscription sceneEventSubscription_;

  // Each refresh and each select takes the next number; an answer under an older one is stale.
  std::uint64_t refreshes_ = 0;
  std::uint64_t selections_ = 0;
};

}  // namespace glowmere
