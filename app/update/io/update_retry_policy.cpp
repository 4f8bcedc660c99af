/*
 * Computes the growing waits between download attempts and holds the shared default policy.
 */
#include "update/io/update_retry_policy.h"

namespace glowmere::update {

namespace {

constexpr std::chrono::microseconds kLongestStep{5'000'000};

}  // namespace

std::chrono::microseconds UpdateRetryPolicy::delayForAttempt(int attempt) const {
  std::chrono::microseconds delay = initialDelay;
  for (int step = 1;; ++step) {
    // Tested before each doubling, so a large attempt cannot overflow the delay. From 500 ms,
    // attempt 4 waits 4 s; attempt 5 reaches 8 s and gets the maximum.
    if (delay >= kLongestStep) {
      return maxDelay;
    }
    if (step >= attempt) {
      return delay;
    }
    delay *= 2;
  }
}

const UpdateRetryPolicy& defaultUpdateRetryPolicy() {
  static const UpdateRetryPolicy policy{3, std::chrono::milliseconds(500), std::chrono::seconds(5),
                                        QSet<int>{408, 429, 500, 502, 503, 504}};
  return policy;
}

}  // namespace glowmere::update
