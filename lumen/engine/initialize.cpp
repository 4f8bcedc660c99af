/*
 * Moves the engine between running, stopped and error, opening the store on start and closing it
 * on stop.
 */
#include "engine/initialize.h"

#include <exception>

namespace lumen {

namespace {
constexpr const char* kTag = "lumen::initialize";
}

void EngineLifecycle::initialize() {
  if (status_.kind() == EngineStatus::Kind::kRunning) {
    return;
  }
  try {
    // The empty callback does no work; it only makes the store open now, so a failure surfaces
    // here instead of at the first real query.
    store_.use([](Database&) {});
  } catch (const std::exception& failure) {
    log_.write(LogLevel::kError, kTag, failure.what());
    status_.set(EngineStatus::Kind::kError, EngineStatus::Error{false, failure.what()});
    throw;
  }
  status_.set(EngineStatus::Kind::kRunning);
  log_.write(LogLevel::kInfo, kTag, "Engine started; data in " + dataDirectory().string());
}

void EngineLifecycle::shutdown() {
  if (status_.set(EngineStatus::Kind::kStopped) == EngineStatus::Kind::kStopped) {
    return;
  }
  store_.close();
  log_.write(LogLevel::kInfo, kTag, "Engine stopped");
}

}  // namespace lumen
