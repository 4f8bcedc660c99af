/*
 * Checks how StartDispatchedOneShotSession refuses a session, with a local socket pair as the pipe
 * and a parked process as the caller. Each test goes through start(), which runs one session and
 * returns the message of the exception that ended it, so the tests compare texts only. Nothing is
 * sent from the caller's end: the first frame is handed over as an argument. The fake authorizer's
 * record is checked for being empty, which shows that a refusal came before authorization.
 */
#include "entry/dispatched_one_shot_session.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/native_install_request_fixture.h"
#include "core/native_install_session_fakes.h"
#include "error_message.h"
#include "platform/clock.h"
#include "platform/owned_handle.h"
#include "recovery/persistent_records/parked_process.h"
#include "recovery/persistent_records/persistent_index_fixture.h"
#include "recovery/pipe_session/windows_caller_exit_monitor.h"
#include "recovery/pipe_session/windows_one_shot_transport_error.h"

namespace hoistwarden::entry {
namespace {

using recovery::WindowsOneShotTransportError;
using testing::ErrorMessage;

// The default clock is the real one, so a 30000 ms timeout starts from the present time.
std::int64_t Now() {
  return platform::SystemClock().unixMilliseconds();
}

class DispatchedOneShotSessionTest : public ::testing::Test {
 protected:
  // EXPECT_EQ and not ASSERT_EQ, because GoogleTest's ASSERT macros return from the function and
  // cannot be used in a constructor.
  DispatchedOneShotSessionTest() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    helperEnd_.resetTo(ends[0]);
    callerEnd_.resetTo(ends[1]);
  }

  // Runs the session on the pipe for the caller `processId` held by `pidfd`.
  std::string start(std::int64_t processId, int pidfd, core::NativeInstallClock clock = Now,
                    std::int64_t timeout = 30000,
                    std::string firstFrame = core::testing::NativeInstallRequestFixture().Text()) {
    // Catches std::exception, so refusals of different types can be compared by message alone.
    return ErrorMessage<std::exception>([&] {
      trust::CallerProgramMeasurement callerProgram;
      // Token and digest are fixed strings of 43 and 64 characters, so no result depends on
      // chance; the tests vary only the caller, the clock, the timeout and the first frame.
      StartDispatchedOneShotSession({.pipe = helperEnd_.get(),
                                     .callerProcessId = processId,
                                     .callerProcess = pidfd,
                                     .callerProgram = callerProgram,
                                     .policy = policy_,
                                     .authorizer = authorizer_,
                                     .tokenSource = [] { return std::string(43, 'T'); },
                                     .digest = [](std::string_view) { return std::string(64, 'd'); },
                                     .clock = std::move(clock),
                                     .readyLifetimeMs = 300000,
                                     .timeoutMs = timeout},
                                    std::move(firstFrame));
    });
  }

  const trust::WindowsHelperPolicy policy_ = testing::PersistentPolicy();
  core::testing::FakeAuthorizer authorizer_;
  testing::ParkedProcess caller_{[] { return 'r'; }};
  platform::OwnedHandle helperEnd_;
  // Kept as a member so the pipe has a peer for the whole test, although no test reads or writes
  // here.
  platform::OwnedHandle callerEnd_;
};

TEST_F(DispatchedOneShotSessionTest, RefusesMissingDependenciesAndAnOverflowingDeadline) {
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
  struct Row {
    const char* name;
    core::NativeInstallClock clock;
    std::int64_t timeout;
    std::string firstFrame;
    std::string_view expected;
  };
  const std::string request = core::testing::NativeInstallRequestFixture().Text();
  // The negative clock is refused by itself: -5 + 30000 = 29995 would fit the range. In the last
  // row, the largest 64-bit value plus a timeout of 1 would not.
  const Row rows[] = {
      {"no clock", nullptr, 30000, request, core::dispatched_session_message::kInvalidDependencies},
      {"no timeout", Now, 0, request, core::dispatched_session_message::kInvalidDependencies},
      {"no first frame", Now, 30000, "", core::dispatched_session_message::kInvalidDependencies},
      {"a time before 1970", [] { return std::int64_t{-5}; }, 30000, request,
       core::dispatched_session_message::kDeadlineOverflow},
      {"a deadline past the range", [] { return kLatest; }, 1, request,
       core::dispatched_session_message::kDeadlineOverflow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The caller is alive and its pid and pidfd match, so the refusal comes from the row's own
    // broken value.
    EXPECT_EQ(start(caller_.pid(), caller_.pidfd(), row.clock, row.timeout, row.firstFrame), row.expected);
  }
  EXPECT_TRUE(authorizer_.requests.empty());
}

// The caller is held through the pipe session's own reference to it, never looked up again by its id:
// once it has exited, a process that was given its id cannot take its place.
TEST_F(DispatchedOneShotSessionTest, NeverTakesAnotherProcessForTheCaller) {
  testing::ParkedProcess other([] { return 'o'; });
  // Both processes are alive here; only the mismatch of pid and pidfd is refused.
  EXPECT_EQ(start(other.pid(), caller_.pidfd()), core::dispatched_session_message::kCallerNotRetained);
  caller_.kill();
  // The same matching pair as in the other tests, now refused because the process has been killed.
  EXPECT_EQ(start(caller_.pid(), caller_.pidfd()), core::dispatched_session_message::kCallerNotRetained);
  EXPECT_EQ(start(caller_.pid(), -1), core::dispatched_session_message::kCallerNotRetained);
  EXPECT_TRUE(authorizer_.requests.empty());
}

// The two calls differ only in the first frame and fail differently, which shows that the frame
// passed in is the one judged. The second frame, "{}", is not empty, so it gets past the
// dependency check and fails on a missing field.
TEST_F(DispatchedOneShotSessionTest, RunsTheSessionOnTheFirstFrameWithTheMonitorOfThePipeCaller) {
  // The request names a caller other than the process serving the pipe: the exit monitor of the pipe
  // caller refuses it before anything is authorized.
  EXPECT_EQ(start(caller_.pid(), caller_.pidfd()), core::caller_exit_message::kPidMismatch);
  EXPECT_TRUE(authorizer_.requests.empty());
  // The request itself is the session's to judge.
  EXPECT_EQ(start(caller_.pid(), caller_.pidfd(), Now, 30000, "{}"), "missingField:schemaVersion");
}

}  // namespace
}  // namespace hoistwarden::entry
