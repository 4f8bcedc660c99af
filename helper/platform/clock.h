#pragma once

#include <chrono>

namespace hoistwarden::platform {

// Monotonic time and waiting, for retry schedules and time bounds; tests give their own clock so
// that no test waits for real.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() const noexcept = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) const noexcept = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_for.
const Clock& SystemClock() noexcept;

}  // namespace hoistwarden::platform
