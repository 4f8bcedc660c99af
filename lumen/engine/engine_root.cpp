/*
 * Wires the engine's modules together through callbacks and controls when the simulated world is
 * made and stopped. The world is made at its first use under worldMutex_; the destructor sets
 * closing_ under the same mutex, so a later call cannot make another.
 */
#include "engine/engine_root.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/engine_failure.h"

namespace lumen {

namespace {

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string engine_root_errors::closing() {
  return "the engine is closing";
}

// The callbacks may run only after construction: worldMutex_ and world_ are declared after the
// modules and do not exist yet while these are built.
EngineRoot::EngineRoot()
    : mixes_(mixStore_, nowMicros),
      scenes_(sceneStore_, transactions_,
              [this](std::int64_t id) { events_.emit(AppEvents::sceneChanged(id)); }),
      effects_(
          effectStore_, [this](const EffectError& error) { effectErrors_.report(error); }, nowMicros,
          EffectModule::EmbeddedCopies{scenes_, mixes_, transactions_}),
      devices_(deviceStore_, [this](const std::string& id) { return world().health().of(id); }),
      previews_([this] { return world().simulation(); },
                [this](const EffectError& error) { effectErrors_.report(error); }) {}

EngineRoot::~EngineRoot() {
  // A binding's event queues its scene: the player stops before the queues are joined, and a call
  // still queued cannot start another one.
  std::lock_guard lock(worldMutex_);
  closing_ = true;
  if (world_) {
    world_->midi().stopPlaying();
  }
}

SimulatedWorld& EngineRoot::world() {
  std::lock_guard lock(worldMutex_);
  // If loading throws, world_ stays empty and the next call tries again. A world already made is
  // still returned during closing, for calls left in the queues.
  if (!world_) {
    if (closing_) {
      throw EngineFailure(engine_root_errors::closing());
    }
    world_ = std::make_unique<SimulatedWorld>(SimulatedWorld::load(), events_, bindingStore_,
                                              [this](std::int64_t id) { activateFromBinding(id); });
  }
  return *world_;
}

void EngineRoot::fillNewStore() {
  const char* empty = std::getenv("LUMEN_EMPTY_STORE");
  // Only a non-empty value skips the filling.
  if (empty != nullptr && *empty != '\0') return;
  storeStarterLibrary(colors_, effects_, mixes_);
  releases_.acknowledge();
}

void EngineRoot::activateFromBinding(std::int64_t sceneId) {
  queues_.of("scene").submit([this, sceneId] {
    // Nobody waits for this queued work, so a failure is caught and logged here.
    try {
      scenes_.activateById(sceneId);
    } catch (const std::exception& failure) {
      log_.write(LogLevel::kWarn, "midi",
                 "binding for scene " + std::to_string(sceneId) + ": " + failure.what());
    }
  });
}

}  // namespace lumen
