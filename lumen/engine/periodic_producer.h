#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lumen {

// A thread that calls `tick` at a steady rate until `tick` answers false (its port closed, its
// work is done) or stop() is called. Ticks are scheduled on fixed deadlines, so a slow tick does
// not shift the ones after it. Stopping waits for a tick in progress; the destructor stops.
class PeriodicProducer {
 public:
  PeriodicProducer(std::chrono::milliseconds interval, std::function<bool()> tick);
  ~PeriodicProducer();
  PeriodicProducer(const PeriodicProducer&) = delete;
  PeriodicProducer& operator=(const PeriodicProducer&) = delete;

  void stop();
  // True once the producer has ended by itself or was stopped.
  bool finished() const;

 private:
  void run();

  std::chrono::milliseconds interval_;
  std::function<bool()> tick_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace lumen
