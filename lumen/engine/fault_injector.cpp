/*
 * Holds at most one fault per operation name under a mutex; take moves it out and erases the
 * entry, so a second take finds nothing until arm is called again.
 */
#include "engine/fault_injector.h"

namespace lumen {

void FaultInjector::arm(std::string operation, Fault fault) {
  std::lock_guard lock(mutex_);
  armed_.insert_or_assign(std::move(operation), std::move(fault));
}

std::optional<FaultInjector::Fault> FaultInjector::take(std::string_view operation) {
  std::lock_guard lock(mutex_);
  const auto found = armed_.find(operation);
  if (found == armed_.end()) {
    return std::nullopt;
  }
  Fault fault = std::move(found->second);
  armed_.erase(found);
  return fault;
}

}  // namespace lumen
