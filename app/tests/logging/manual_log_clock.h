/*
 * Gives tests a clock whose wall and monotonic times stand still until told to move, and one-shot
 * timers bound to it. The caller owns a timer while the clock keeps a plain pointer, which the
 * timer's destructor removes, so the clock must outlive its timers.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "logging/log_clock.h"

namespace glowmere::logging::testing {

// A clock that moves only when the test advances it; due timers fire during advance().
class ManualLogClock final : public LogClock {
 public:
  std::chrono::system_clock::time_point wallTime() const override { return wall_; }
  std::chrono::steady_clock::time_point monotonicTime() const override { return monotonic_; }

  std::unique_ptr<LogTimer> createTimer(std::function<void()> onTimeout) override {
    auto timer = std::make_unique<Timer>(*this, std::move(onTimeout));
    timers_.push_back(timer.get());
    return timer;
  }

  // Moves the wall time alone, so no timer comes due.
  void setWallTime(std::chrono::system_clock::time_point time) { wall_ = time; }

  void advance(std::chrono::milliseconds step) {
    wall_ += step;
    monotonic_ += step;
    // Both times are already at the end of the step here, so a callback sees that time and not its
    // own deadline.
    for (Timer* timer : timers_) {
      if (timer->deadline && *timer->deadline <= monotonic_) {
        // Cleared before the call so that a callback can start its timer again without losing the
        // new deadline.
        timer->deadline.reset();
        timer->onTimeout();
      }
    }
  }

 private:
  struct Timer final : LogTimer {
    Timer(ManualLogClock& clock, std::function<void()> callback)
        : owner(clock), onTimeout(std::move(callback)) {}
    ~Timer() override { std::erase(owner.timers_, this); }
    void start(std::chrono::milliseconds interval) override { deadline = owner.monotonic_ + interval; }
    void stop() override { deadline.reset(); }

    ManualLogClock& owner;
    std::function<void()> onTimeout;
    std::optional<std::chrono::steady_clock::time_point> deadline;
  };

  // Years count as 365 days here, so the start lies two weeks short of 56 calendar years after the
  // epoch.
  std::chrono::system_clock::time_point wall_{std::chrono::hours(24 * 365 * 56)};
  std::chrono::steady_clock::time_point monotonic_{std::chrono::hours(1)};
  std::vector<Timer*> timers_;
};

}  // namespace glowmere::logging::testing
