/*
 * Creates the effect mix and scene modules on first use, each over its own SQL store on the shared
 * database, and passes changes of a library effect on to both.
 */
#include "mix_scene_engine.h"

#include <chrono>

#include "engine/app_events.h"
#include "engine/effect_mix_sql_store.h"
#include "engine/scene_sql_store.h"

namespace lumen {

namespace {

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The store is declared first because the module is built on it; statics are destroyed in reverse
// order, so it also outlives the module.
EffectMixModule& effectMixModule() {
  static SqlEffectMixStore store(Store::instance());
  static EffectMixModule module(store, nowMicros);
  return module;
}

SceneModule& sceneModule() {
  static SqlSceneStore store(Store::instance());
  static SceneModule module(store,
                            [](std::int64_t id) { AppEvents::instance().emit(AppEvents::sceneChanged(id)); });
  return module;
}

// A braced list is evaluated from left to right, so the scenes are updated before the mixes.
std::pair<std::int64_t, std::int64_t> updateEmbeddedInstances(const Effect& library) {
  return {sceneModule().updateEmbeddedInstances(library), effectMixModule().updateEmbeddedInstances(library)};
}

}  // namespace lumen
