#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "engine/worker_pool.h"

namespace lumen {

// Jobs run one at a time, in the order they were submitted, on the threads of a worker pool.
// Queues over one pool run side by side; one queue never holds more than one of its threads.
class SerialQueue {
 public:
  explicit SerialQueue(WorkerPool& pool) : pool_(pool) {}
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void submit(std::function<void()> job);

 private:
  // Runs the oldest job, then hands the queue back to the pool while jobs remain.
  void runNext();

  WorkerPool& pool_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool scheduled_ = false;
};

}  // namespace lumen
