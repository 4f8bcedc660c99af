#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace hoistwarden::testing {

// A clock that moves only by what the test says: each sleep advances it by the wait and is recorded,
// and each reading advances it by `tick` (a process kept busy between two readings). Both readings
// move together; the system clock starts at kStartUnixMilliseconds.
class FakeClock final : public platform::Clock {
 public:
  static constexpr std::int64_t kStartUnixMilliseconds = 1'700'000'000'000;

  explicit FakeClock(std::chrono::milliseconds tick = {}) : tick_(tick) {}

  std::chrono::steady_clock::time_point now() const noexcept override {
    now_ += tick_;
    return now_;
  }
  void sleepFor(std::chrono::milliseconds duration) const noexcept override {
    waits.push_back(duration);
    now_ += duration;
  }
  std::int64_t unixMilliseconds() const noexcept override {
    now_ += tick_;
    return kStartUnixMilliseconds +
           std::chrono::duration_cast<std::chrono::milliseconds>(now_.time_since_epoch()).count();
  }

  mutable std::vector<std::chrono::milliseconds> waits;

 private:
  std::chrono::milliseconds tick_;
  mutable std::chrono::steady_clock::time_point now_{};
};

}  // namespace hoistwarden::testing
