/*
 * Counts running extractions under a mutex and sets a flag that nothing here clears, so one thread
 * can stop them all and sleep until the count is zero.
 */
#include "update/io/extraction_stop.h"

#include <QString>

#include "update/core/update_error.h"

namespace glowmere::update {

ExtractionStop::Running::Running(ExtractionStop* stop) : stop_(stop) {
  if (stop_ == nullptr) {
    return;
  }
  const std::lock_guard lock(stop_->mutex_);
  ++stop_->running_;
}

ExtractionStop::Running::~Running() {
  if (stop_ == nullptr) {
    return;
  }
  const std::lock_guard lock(stop_->mutex_);
  // Notifying under the mutex keeps the waiter from returning before this destructor has finished
  // with ended_.
  if (--stop_->running_ == 0) {
    stop_->ended_.notify_all();
  }
}

void ExtractionStop::requestAndWait() {
  std::unique_lock lock(mutex_);
  requested_.store(true);
  ended_.wait(lock, [this] { return running_ == 0; });
}

void ExtractionStop::throwIfRequested() const {
  if (requested()) {
    throw UpdateStateError(kUpdateCancelledMessage);
  }
}

}  // namespace glowmere::update
