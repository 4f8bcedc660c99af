/*
 * Declares an abstract, asynchronous interface for reading, changing and running scenes: each
 * operation returns a task, so a caller has its result only once that task finishes. Reading,
 * activating and reordering work with ids, while the editing operations take a whole Scene by
 * const reference. Creating, duplicating and the fixture operations answer with a Scene, which the
 * caller carries on with because the one it passed in is not altered; writing, deleting, loading
 * and running only report completion.
 */
#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "src/lumen/api/scene.h"

namespace glowmere::engine {

// The operations of the engine module `scene`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class SceneApi {
 public:
  virtual ~SceneApi() = default;

  virtual QCoro::Task<std::vector<SceneItem>> qxrootApiSceneSceneList() = 0;
  virtual QCoro::Task<Scene> qxrootApiSceneSceneRead(std::int64_t id) = 0;
  virtual QCoro::Task<Scene> qxrootApiSceneSceneCreate(const QString& name,
                                                       const EffectColorScheme& colorScheme) = 0;
  virtual QCoro::Task<void> qxrootApiSceneSceneActivateById(std::int64_t id) = 0;
  // An empty optional is a valid answer, so check the result before passing its id to a read.
  virtual QCoro::Task<std::optional<std::int64_t>> qxrootApiSceneSceneActiveSceneId() = 0;
  virtual QCoro::Task<void> qxrootApiSceneSceneReorder(const std::vector<std::int64_t>& ids) = 0;
  virtual QCoro::Task<void> qxrootApiSceneSceneWrite(const Scene& scene) = 0;
  virtual QCoro::Task<void> qxrootApiSceneSceneDelete(const Scene& scene) = 0;
  virtual QCoro::Task<Scene> qxrootApiSceneSceneDuplicate(const Scene& scene, const QString& name) = 0;
  virtual QCoro::Task<Scene> qxrootApiSceneSceneAddFixture(const Scene& scene, const QString& fixtureId) = 0;
  virtual QCoro::Task<Scene> qxrootApiSceneSceneRemoveFixture(const Scene& scene,
                                                              const QString& fixtureId) = 0;
  virtual QCoro::Task<Scene> qxrootApiSceneSceneUpdateFixtureEffectMix(const Scene& scene,
                                                                       const QString& fixtureId,
                                                                       const EffectMix& effectMix) = 0;
  virtual QCoro::Task<void> qxrootApiSceneSceneLoad(const Scene& scene) = 0;
  virtual QCoro::Task<void> qxrootApiSceneSceneRun(const Scene& scene) = 0;
};

}  // namespace glowmere::engine
