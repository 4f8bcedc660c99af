/*
 * Finds a module's queue under the lock or creates it; entries are never erased, so returned
 * references stay valid.
 */
#include "engine/module_queues.h"

namespace lumen {

SerialQueue& ModuleQueues::of(std::string_view module) {
  std::lock_guard lock(mutex_);
  const auto found = queues_.find(module);
  if (found != queues_.end()) {
    return *found->second;
  }
  return *queues_.emplace(std::string(module), std::make_unique<SerialQueue>(pool_)).first->second;
}

}  // namespace lumen
