/*
 * Polls a condition every 5 ms against a steady clock deadline.
 */
#include "support/condition_wait.h"

#include <thread>

namespace glowmere::runner::testing {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // Checked before the clock, so even a patience of zero gets one check.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace glowmere::runner::testing
