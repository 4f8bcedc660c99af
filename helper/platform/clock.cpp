#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <thread>

namespace hoistwarden::platform {
namespace {

class SteadyClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const noexcept override {
    return std::chrono::steady_clock::now();
  }
  void sleepFor(std::chrono::milliseconds duration) const noexcept override {
    std::this_thread::sleep_for(duration);
  }
  std::int64_t unixMilliseconds() const noexcept override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

const Clock& SystemClock() noexcept {
  static const SteadyClock clock;
  return clock;
}

std::int64_t FileStampClockNanoseconds() noexcept {
  timespec now{};
  // Without the clock, 1970: nothing has changed before it, which is the safe answer.
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) {
    return 0;
  }
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::optional<std::int64_t> RemainingWaitMilliseconds(std::int64_t deadline, std::int64_t now) noexcept {
  if (deadline <= now) {
    return std::nullopt;
  }
  // Compared before subtracting: a deadline far from a negative now would overflow the difference.
  if (now < 0 && deadline > now + kMaximumWaitMilliseconds) {
    return kMaximumWaitMilliseconds;
  }
  return std::min(deadline - now, kMaximumWaitMilliseconds);
}

}  // namespace hoistwarden::platform
