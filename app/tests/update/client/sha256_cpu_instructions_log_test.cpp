/*
 * Checks that the note on the processor's SHA-256 instructions is logged as a single information
 * record under the update logger's name.
 */
#include "update/client/sha256_cpu_instructions_log.h"

#include <gtest/gtest.h>

#include <vector>

#include "logging/log_clock.h"
#include "sha256/sha256_cpu_instructions.h"
#include "update/client/update_failure_log.h"

namespace glowmere::update::testing {
namespace {

TEST(Sha256CpuInstructionsLog, LogsTheNoteOnceAsInformationOfTheUpdates) {
  logging::LogFacility facility{logging::LogClock::system()};
  std::vector<logging::LogRecord> records;
  facility.subscribe([&records](const logging::LogRecord& record) { records.push_back(record); });
  logSha256CpuInstructions(facility);
  // Fatal on failure, because records[0] below must exist.
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].loggerName, kUpdateLoggerName);
  EXPECT_EQ(records[0].level, logging::log_levels::kInfo);
  // Compared with the shared function's own text, so the test does not depend on its wording.
  EXPECT_EQ(records[0].message.toStdString(), shared::Sha256CpuInstructionsNote());
}

}  // namespace
}  // namespace glowmere::update::testing
