#include "initialize.h"

#include <exception>

#include "engine_status.h"
#include "logging.h"
#include "store/store.h"

namespace lumen {

namespace {
constexpr const char* kTag = "lumen::initialize";
}

void EngineLifecycle::initialize() {
  if (EngineStatus::instance().kind() == EngineStatus::Kind::kRunning) {
    return;
  }
  try {
    Store::instance().use([](Database&) {});
  } catch (const std::exception& failure) {
    EngineLog::instance().write(LogLevel::kError, kTag, failure.what());
    EngineStatus::instance().set(EngineStatus::Kind::kError, EngineStatus::Error{false, failure.what()});
    throw;
  }
  EngineStatus::instance().set(EngineStatus::Kind::kRunning);
  EngineLog::instance().write(LogLevel::kInfo, kTag, "Engine started; data in " + dataDirectory().string());
}

void EngineLifecycle::shutdown() {
  if (EngineStatus::instance().set(EngineStatus::Kind::kStopped) == EngineStatus::Kind::kStopped) {
    return;
  }
  Store::instance().close();
  EngineLog::instance().write(LogLevel::kInfo, kTag, "Engine stopped");
}

}  // namespace lumen
