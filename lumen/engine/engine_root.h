#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/app_events.h"
#include "engine/app_releases.h"
#include "engine/binding_sql_store.h"
#include "engine/device_sql_store.h"
#include "engine/effect_color_module.h"
#include "engine/effect_errors.h"
#include "engine/effect_mix_module.h"
#include "engine/effect_mix_sql_store.h"
#include "engine/effect_module.h"
#include "engine/engine_status.h"
#include "engine/fault_injector.h"
#include "engine/fixture_device_module.h"
#include "engine/fixture_module.h"
#include "engine/fixture_preview_module.h"
#include "engine/fixture_sql_store.h"
#include "engine/initialize.h"
#include "engine/logging.h"
#include "engine/module_queues.h"
#include "engine/onboarding.h"
#include "engine/operation_record.h"
#include "engine/reply_poster.h"
#include "engine/scene_module.h"
#include "engine/scene_sql_store.h"
#include "engine/settings_sql_store.h"
#include "engine/simulated_world.h"
#include "engine/sql_store_transactions.h"
#include "engine/starter_library.h"
#include "engine/stored_effects.h"
#include "engine/ui.h"
#include "store/store.h"

namespace lumen {

namespace engine_root_errors {
std::string closing();
}  // namespace engine_root_errors

// The one place the engine is put together: every module, built once over the engine's database
// and the simulated world, with the queues its calls run on. The library keeps one for the life of
// the process.
class EngineRoot {
 public:
  EngineRoot();
  ~EngineRoot();
  EngineRoot(const EngineRoot&) = delete;
  EngineRoot& operator=(const EngineRoot&) = delete;

  ReplyPoster& poster() { return poster_; }
  EngineLog& log() { return log_; }
  AppEvents& appEvents() { return events_; }
  EngineStatus& status() { return status_; }
  EffectErrors& effectErrors() { return effectErrors_; }
  FaultInjector& faults() { return faults_; }
  OperationRecord& operations() { return operations_; }
  ModuleQueues& queues() { return queues_; }

  EngineLifecycle& lifecycle() { return lifecycle_; }
  UiSettings& ui() { return ui_; }
  OnboardingSettings& onboarding() { return onboarding_; }
  AppReleases& releases() { return releases_; }
  EffectColorModule& colors() { return colors_; }
  EffectMixModule& mixes() { return mixes_; }
  SceneModule& scenes() { return scenes_; }
  EffectModule& effects() { return effects_; }
  FixtureModule& fixtures() { return fixtures_; }
  FixtureDeviceModule& devices() { return devices_; }
  FixturePreviewModule& previews() { return previews_; }

  // The simulated world, read at its first use; a world file that cannot be read fails with
  // EngineFailure, and the next use tries again. Once the engine is going, a world not yet made
  // fails with EngineFailure.
  SimulatedWorld& world();

 private:
  // A MIDI binding's action, run on the scene module's queue: its scene becomes the active one.
  // It runs outside any call, so a scene that no longer exists is logged.
  void activateFromBinding(std::int64_t sceneId);
  // What a store created now starts with: the starter library, and the running release taken as
  // seen, since a first install updated nothing. With LUMEN_EMPTY_STORE set it starts empty, as a
  // store made by an earlier engine (tests).
  void fillNewStore();

  ReplyPoster poster_;
  EngineLog log_{poster_};
  AppEvents events_{poster_};
  EngineStatus status_{events_};
  EffectErrors effectErrors_{poster_};
  FaultInjector faults_;
  OperationRecord operations_;

  Store store_{[this] { fillNewStore(); }};
  SqlStoreTransactions transactions_{store_};
  SqlSceneStore sceneStore_{store_};
  SqlEffectMixStore mixStore_{store_};
  StoredEffects effectStore_{store_};
  StoredColorSchemes schemeStore_{store_};
  SqlFixtureStore fixtureStore_{store_};
  SqlDeviceStore deviceStore_{store_};
  SqlBindingStore bindingStore_{store_};
  SqlSettingsStore settingsStore_{store_};

  EngineLifecycle lifecycle_{store_, status_, log_};
  UiSettings ui_{settingsStore_};
  OnboardingSettings onboarding_{settingsStore_};
  AppReleases releases_{settingsStore_};
  EffectColorModule colors_{schemeStore_};
  EffectMixModule mixes_;
  SceneModule scenes_;
  EffectModule effects_;
  FixtureModule fixtures_{fixtureStore_, scenes_, transactions_};
  FixtureDeviceModule devices_;
  FixturePreviewModule previews_;

  std::mutex worldMutex_;
  // Set as the engine goes: no world is made after it.
  bool closing_ = false;
  std::unique_ptr<SimulatedWorld> world_;
  // Last: joined first, with the calls still queued run while the world and the modules they use
  // are still there. The MIDI player, the one world thread that queues work, stops before.
  ModuleQueues queues_{4};
};

}  // namespace lumen
