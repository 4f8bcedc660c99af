#pragma once

namespace lumen {

// Starting and stopping the engine. Starting opens the store; a store that cannot be opened puts
// the engine in its error state and fails the start. Stopping closes the store, so everything
// written is on disk and a later start reads it back. Both are idempotent.
class EngineLifecycle {
 public:
  static void initialize();
  static void shutdown();
};

}  // namespace lumen
