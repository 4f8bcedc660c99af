/*
 * Starts real programs to check two rules of StartedProcess: a program not given by an absolute
 * path is refused with an error code, and the end of a process is told as either an exit code or a
 * signal.
 */
#include "system/started_process.h"

#include <gtest/gtest.h>

#include "channel/verna_lift_error_code.h"
#include "support/channel_value_printer.h"
#include "support/platform_failure_capture.h"

namespace glowmere::runner {
namespace {

TEST(StartedProcess, AProgramIsNeverLookedUpFromTheWorkingFolderOrPath) {
  // A bare name, a relative path and an empty text are all refused by Start itself, before there
  // is a process to wait for.
  for (const char* program : {"hoistwarden", "./hoistwarden", ""}) {
    SCOPED_TRACE(program);
    const auto failure = testing::FailureOf([&] { StartedProcess::Start({program, "--version"}); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, verna_lift_error_code::kHelperUnavailable);
  }
}

TEST(StartedProcess, ItsEndIsReportedAsExitCodeOrSignal) {
  StartedProcess exiting = StartedProcess::Start({"/bin/sh", "-c", "exit 7"});
  const ProcessEnd exited = exiting.waitForEnd();
  EXPECT_EQ(exited.details(), (ChannelValue::Map{{"exitCode", 7}}));
  // The shell replaces $$ with its own process id, so it kills itself, and signal 9 cannot be
  // caught.
  StartedProcess killed = StartedProcess::Start({"/bin/sh", "-c", "kill -9 $$"});
  const ProcessEnd signalled = killed.waitForEnd();
  EXPECT_EQ(signalled.details(), (ChannelValue::Map{{"signal", 9}}));
  EXPECT_EQ(signalled.describe(), "was killed by signal 9");
}

}  // namespace
}  // namespace glowmere::runner
