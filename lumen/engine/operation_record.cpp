/*
 * Collects operation names under a lock once take() has switched recording on; each take() leaves
 * an empty list.
 */
#include "engine/operation_record.h"

#include <utility>

namespace lumen {

void OperationRecord::called(std::string_view operation) {
  std::lock_guard lock(mutex_);
  if (recording_) {
    calls_.emplace_back(operation);
  }
}

std::vector<std::string> OperationRecord::take() {
  std::lock_guard lock(mutex_);
  recording_ = true;
  return std::exchange(calls_, {});
}

}  // namespace lumen
