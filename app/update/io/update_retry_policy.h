#pragma once

#include <QSet>
#include <chrono>

namespace glowmere::update {

// When the HTTP transport tries again and how long it waits first.
struct UpdateRetryPolicy {
  int maxAttempts;  // attempts in total, the first included
  std::chrono::microseconds initialDelay;
  std::chrono::microseconds maxDelay;
  QSet<int> retryableStatusCodes;

  bool shouldRetryStatusCode(int code) const { return retryableStatusCodes.contains(code); }
  // The wait after the n-th failed attempt (n from 1): the initial delay doubled n - 1 times, the
  // maximum as soon as a step reaches 5 s.
  std::chrono::microseconds delayForAttempt(int attempt) const;
};

// The one policy of the update client: 3 attempts, waits of 500 ms and 1 s.
const UpdateRetryPolicy& defaultUpdateRetryPolicy();

}  // namespace glowmere::update
