/*
 * Tests the arithmetic that turns an absolute deadline into a bounded wait, and the real clock
 * that supplies the current time. The wait is computed from plain numbers, so its edge cases run
 * without sleeping.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace hoistwarden::platform {
namespace {

TEST(RemainingWaitMilliseconds, IsTheTimeLeftCappedBelowForeverAndNothingOncePassed) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The cap is 4,294,967,294, one below the largest 32-bit value, which the rows call forever.
  // From kMin to kMax the difference overflows a signed 64-bit integer, so that row fails with a
  // plain subtraction. Negative times count too: -10 minus -30 leaves 20.
  const struct {
    const char* name;
    std::int64_t deadline;
    std::int64_t now;
    std::optional<std::int64_t> remaining;
  } rows[] = {
      {"one millisecond left", 1'700'000'000'001, 1'700'000'000'000, 1},
      {"deadline now", 1'700'000'000'000, 1'700'000'000'000, std::nullopt},
      {"deadline passed", 1'699'999'999'999, 1'700'000'000'000, std::nullopt},
      {"just below forever", 4'294'967'294, 0, 4'294'967'294},
      {"forever is capped", 4'294'967'295, 0, 4'294'967'294},
      {"far deadline", kMax, 0, 4'294'967'294},
      {"far deadline from far past", kMax, kMin, 4'294'967'294},
      {"before 1970", -10, -30, 20},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RemainingWaitMilliseconds(row.deadline, row.now), row.remaining);
  }
}

TEST(SystemClock, ReadsTheSystemClockInUnixMilliseconds) {
  // Both brackets are cut to whole milliseconds, so the reading may equal either one.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::int64_t read = SystemClock().unixMilliseconds();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_LE(before, read);
  EXPECT_LE(read, after);
}

}  // namespace
}  // namespace hoistwarden::platform
