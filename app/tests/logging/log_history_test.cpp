/*
 * Adds 2049 records, one more than the history holds, and checks that the size stays within the
 * limit and that the oldest record, "0", is the one dropped.
 */
#include "logging/log_history.h"

#include <gtest/gtest.h>

namespace glowmere::logging {
namespace {

TEST(LogHistory, KeepsTheLatestRecordsOldestFirst) {
  LogHistory history;
  for (std::size_t i = 0; i <= LogHistory::kMaxLength; ++i) {
    history.add(LogRecord{log_levels::kInfo, QString::number(i), "test", {}, std::nullopt, std::nullopt});
    ASSERT_LE(history.records().size(), LogHistory::kMaxLength);
  }
  ASSERT_EQ(history.records().size(), 2048u);
  EXPECT_EQ(history.records().front().message, "1");
  EXPECT_EQ(history.records().back().message, "2048");
}

}  // namespace
}  // namespace glowmere::logging
