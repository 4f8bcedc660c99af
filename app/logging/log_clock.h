#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace glowmere::logging {

// A single-shot timer; starting it again restarts the countdown.
class LogTimer {
 public:
  virtual ~LogTimer() = default;
  virtual void start(std::chrono::milliseconds interval) = 0;
  virtual void stop() = 0;
};

// The time sources of the log: the wall clock that stamps records, the monotonic clock that
// schedules rotation checks, and the timers of the file output. Tests drive a manual one.
class LogClock {
 public:
  virtual ~LogClock() = default;
  virtual std::chrono::system_clock::time_point wallTime() const = 0;
  virtual std::chrono::steady_clock::time_point monotonicTime() const = 0;
  virtual std::unique_ptr<LogTimer> createTimer(std::function<void()> onTimeout) = 0;

  // The real clocks, with Qt timers on the thread that creates them.
  static LogClock& system();
};

}  // namespace glowmere::logging
