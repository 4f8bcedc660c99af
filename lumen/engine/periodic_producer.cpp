/*
 * Runs one thread that sleeps until the next deadline or a stop request, and calls the tick
 * outside the lock.
 */
#include "engine/periodic_producer.h"

namespace lumen {

PeriodicProducer::PeriodicProducer(std::chrono::milliseconds interval, std::function<bool()> tick)
    : interval_(interval), tick_(std::move(tick)), thread_([this] { run(); }) {}

PeriodicProducer::~PeriodicProducer() {
  stop();
}

void PeriodicProducer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // A tick may call stop() itself; a thread cannot join itself, so the loop then ends after that
  // tick.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
  }
}

bool PeriodicProducer::finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

void PeriodicProducer::run() {
  auto deadline = std::chrono::steady_clock::now();
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (wake_.wait_until(lock, deadline, [this] { return stopping_; })) {
        break;
      }
    }
    if (!tick_()) {
      break;
    }
    // With a 100 ms interval, a 30 ms tick leaves a 70 ms wait.
    deadline += interval_;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
}

}  // namespace lumen
