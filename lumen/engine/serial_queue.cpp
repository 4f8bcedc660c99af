/*
 * Chains jobs through the pool: scheduled_ is true from the first submit until runNext finds the
 * deque empty, so at most one runNext is pending or running per queue.
 */
#include "engine/serial_queue.h"

namespace lumen {

void SerialQueue::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (scheduled_) {
      return;
    }
    scheduled_ = true;
  }
  pool_.submit([this] { runNext(); });
}

void SerialQueue::runNext() {
  std::function<void()> job;
  {
    std::lock_guard lock(mutex_);
    job = std::move(jobs_.front());
    jobs_.pop_front();
  }
  // Runs outside the lock, so a job may itself submit to this queue.
  job();
  {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) {
      scheduled_ = false;
      return;
    }
  }
  pool_.submit([this] { runNext(); });
}

}  // namespace lumen
