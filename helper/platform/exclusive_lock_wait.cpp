/*
 * Polls for the lock by trying, checking the deadline and sleeping, in that order.
 */
#include "platform/exclusive_lock_wait.h"

#include <cerrno>

#include "platform/file_system_calls.h"

namespace hoistwarden::platform {

int WaitForExclusiveLock(int descriptor, std::int64_t timeoutMilliseconds, std::int64_t pollMilliseconds,
                         const Clock& clock) {
  const auto deadline = clock.now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    const int error = LockExclusiveNoWait(descriptor);
    if (error != EWOULDBLOCK) {
      return error;
    }
    // A timeout of 0 still makes one try; 100 ms with a poll of 30 tries at about 0, 30, 60, 90
    // and 120.
    if (clock.now() >= deadline) {
      return ETIMEDOUT;
    }
    clock.sleepFor(std::chrono::milliseconds(pollMilliseconds));
  }
}

}  // namespace hoistwarden::platform
