#pragma once

#include "engine/engine_status.h"
#include "engine/logging.h"
#include "store/store.h"

namespace lumen {

// Starting and stopping the engine. Starting opens the store; a store that cannot be opened puts
// the engine in its error state and fails the start. Stopping closes the store, so everything
// written is on disk and a later start reads it back. Both are idempotent.
class EngineLifecycle {
 public:
  EngineLifecycle(Store& store, EngineStatus& status, EngineLog& log)
      : store_(store), status_(status), log_(log) {}

  void initialize();
  void shutdown();

 private:
  Store& store_;
  EngineStatus& status_;
  EngineLog& log_;
};

}  // namespace lumen
