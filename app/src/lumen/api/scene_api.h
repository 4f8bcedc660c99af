#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_wire.h"
#include "src/lumen/api/scene.h"
#include "src/lumen/lumen_lib_api_impl.h"

// The operations of the engine module `scene` and the C form of a scene. The public wrappers are
// members of Scene.
namespace glowmere::engine {

QCoro::Task<std::vector<SceneItem>> qxrootApiSceneSceneList(LumenLibApiImpl& api);
QCoro::Task<Scene> qxrootApiSceneSceneRead(LumenLibApiImpl& api, std::int64_t id);
QCoro::Task<Scene> qxrootApiSceneSceneCreate(LumenLibApiImpl& api, const QString& name,
                                             const EffectColorScheme& color_scheme);
QCoro::Task<void> qxrootApiSceneSceneActivateById(LumenLibApiImpl& api, std::int64_t id);
QCoro::Task<std::optional<std::int64_t>> qxrootApiSceneSceneActiveSceneId(LumenLibApiImpl& api);
QCoro::Task<void> qxrootApiSceneSceneReorder(LumenLibApiImpl& api, const std::vector<std::int64_t>& ids);
QCoro::Task<void> qxrootApiSceneSceneWrite(LumenLibApiImpl& api, const Scene& scene);
QCoro::Task<void> qxrootApiSceneSceneDelete(LumenLibApiImpl& api, const Scene& scene);
QCoro::Task<Scene> qxrootApiSceneSceneDuplicate(LumenLibApiImpl& api, const Scene& scene,
                                                const QString& name);
QCoro::Task<Scene> qxrootApiSceneSceneAddFixture(LumenLibApiImpl& api, const Scene& scene,
                                                 const QString& fixture_id);
QCoro::Task<Scene> qxrootApiSceneSceneRemoveFixture(LumenLibApiImpl& api, const Scene& scene,
                                                    const QString& fixture_id);
QCoro::Task<Scene> qxrootApiSceneSceneUpdateFixtureEffectMix(LumenLibApiImpl& api, const Scene& scene,
                                                             const QString& fixture_id,
                                                             const EffectMix& effect_mix);
QCoro::Task<void> qxrootApiSceneSceneLoad(LumenLibApiImpl& api, const Scene& scene);
QCoro::Task<void> qxrootApiSceneSceneRun(LumenLibApiImpl& api, const Scene& scene);

wire_cst_scene* cst_encode_box_autoadd_scene(LumenLibApiImplPlatform& platform, const Scene& scene);

}  // namespace glowmere::engine
