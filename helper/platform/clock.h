#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace hoistwarden::platform {

// Time and waiting: a monotonic tick for retry schedules and time bounds, and the system clock in
// milliseconds since 1970-01-01 UTC for deadlines. Tests give their own clock so that no test waits
// for real.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() const noexcept = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) const noexcept = 0;
  // Signed milliseconds since 1970-01-01 UTC: the clock of every deadline.
  virtual std::int64_t unixMilliseconds() const noexcept = 0;
};

// std::chrono::steady_clock, std::this_thread::sleep_for and std::chrono::system_clock.
const Clock& SystemClock() noexcept;

// Nanoseconds since 1970 on the clock the kernel stamps file changes from (CLOCK_REALTIME_COARSE): a
// change made after this call gets a change time no earlier than what it returns, even within the
// clock's tick. 0 when the clock cannot be read.
std::int64_t FileStampClockNanoseconds() noexcept;

// The longest single wait: one below the value that means "wait for ever".
inline constexpr std::int64_t kMaximumWaitMilliseconds = 4294967294;

// What is left of a wait until `deadline` at `now` (both Unix milliseconds), capped at
// kMaximumWaitMilliseconds; nullopt when the deadline is not later than now, which is a failure.
std::optional<std::int64_t> RemainingWaitMilliseconds(std::int64_t deadline, std::int64_t now) noexcept;

}  // namespace hoistwarden::platform
