/*
 * Pins the default retry policy: the wait for each attempt number, the number of attempts and the
 * HTTP statuses worth another try.
 */
#include "update/io/update_retry_policy.h"

#include <gtest/gtest.h>

namespace glowmere::update {
namespace {

using namespace std::chrono_literals;

TEST(UpdateRetryPolicyTest, DoublesTheWaitUpToFiveSeconds) {
  struct Row {
    int attempt;
    std::chrono::microseconds delay;
  };
  // Attempt 4 waits 4 s; doubling again would give 8 s, so attempt 5 is held at 5 s. Attempt 200
  // would overflow an unguarded doubling.
  const Row rows[] = {{1, 500ms}, {2, 1s}, {3, 2s}, {4, 4s}, {5, 5s}, {6, 5s}, {200, 5s}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attempt);
    EXPECT_EQ(defaultUpdateRetryPolicy().delayForAttempt(row.attempt), row.delay);
  }
}

TEST(UpdateRetryPolicyTest, RetriesOnlyTheTransientStatuses) {
  const UpdateRetryPolicy& policy = defaultUpdateRetryPolicy();
  EXPECT_EQ(policy.maxAttempts, 3);
  for (const int status : {408, 429, 500, 502, 503, 504}) {
    EXPECT_TRUE(policy.shouldRetryStatusCode(status)) << status;
  }
  // 501 and 505 show that not every server error is retried.
  for (const int status : {200, 206, 400, 401, 403, 404, 501, 505}) {
    EXPECT_FALSE(policy.shouldRetryStatusCode(status)) << status;
  }
}

}  // namespace
}  // namespace glowmere::update
