#include "platform/clock.h"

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
};

}  // namespace

const Clock& SystemClock() noexcept {
  static const SteadyClock clock;
  return clock;
}

}  // namespace hoistwarden::platform
