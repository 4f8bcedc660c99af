/*
 * Runs the session runner through whole conversations over in-memory fakes and checks what the
 * caller, the transaction and the session each saw. A harness queues the caller's command before
 * the run, because a fixed clock, token and digest make the Ready predictable. The runner then
 * opens a monitor on the caller, reserves, writes Ready, reads one command and either commits
 * after the caller has exited or cancels. The tests judge a run by the error text, the final
 * session state, the frames written and the ordered list of transaction calls. Failures are
 * grouped by whether they come before or after the reservation, since that decides whether there
 * is anything to roll back.
 */
#include "core/native_install_session_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/native_install_request_fixture.h"
#include "core/native_install_request_v1_error.h"
#include "core/native_install_session_error.h"
#include "core/native_install_session_fakes.h"
#include "core/native_install_wire_codec.h"

namespace hoistwarden::core {
namespace {

using testing::CommandFor;
using State = NativeInstallSessionState;

constexpr std::int64_t kLifetime = 300000;
constexpr std::int64_t kStart = 1765720800000;
// 1765720800000 + 300000 = 1765721100000, the one absolute time that serves as Ready expiry, read
// deadline and exit deadline.
constexpr std::int64_t kExpiry = kStart + kLifetime;
// The Ready encoder refuses tokens of 42 or 44 characters, so the length of 43 matters here while
// the letter does not.
const std::string kToken = std::string(43, 'r');
const std::string kJournalSha256 = std::string(64, '9');

// One conversation over fakes. The caller's command is written from the Ready the helper will send,
// which the fixed token, digest and clock make known in advance.
struct RunnerHarness {
  // The clock lambda reads now through this at each call, so a test moves time by assigning now.
  // The harness must stay where it was built, because a copy's session would still read the first
  // object.
  RunnerHarness()
      : session(
            authorizer, [] { return kToken; }, [](std::string_view) { return kJournalSha256; },
            [this] { return now; }, kLifetime) {}

  NativeInstallReadyV1 ExpectedReady() const {
    return {1,
            testing::NativeInstallRequestFixture::kTransactionId,
            kToken,
            kJournalSha256,
            authorizer.endpoint,
            kExpiry};
  }

  std::string Command(std::string_view operation) const { return CommandFor(operation, ExpectedReady()); }

  // Turns the outcome into text, so a run that unexpectedly succeeds shows up as a mismatch with
  // "no error" instead of passing unnoticed.
  std::string RunAndCatch() {
    try {
      NativeInstallSessionRunner(session, factory).run(channel, request);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no error";
  }

  // The script can be arranged before the run, when no transaction has been prepared yet.
  testing::TransactionScript& transaction() { return *authorizer.script; }

  testing::FakeAuthorizer authorizer;
  testing::FakeMonitorFactory factory;
  testing::FakeChannel channel;
  std::int64_t now = kStart;
  std::string request = testing::NativeInstallRequestFixture().Text();
  // Declared last: members are initialised in order and destroyed in reverse, so the authorizer
  // and the clock value exist for the session's whole life.
  NativeInstallSession session;
};

class NativeInstallSessionRunnerTest : public ::testing::Test, public RunnerHarness {};

TEST_F(NativeInstallSessionRunnerTest, CommitSendsReadyTwiceThenInstallsAfterTheCallerExits) {
  channel.incoming.push_back(Command(wire_operation::kCommitAfterExit));
  NativeInstallSessionRunner(session, factory).run(channel, request);

  const std::string ready = EncodeNativeInstallReadyV1(ExpectedReady());
  // The second Ready is the acknowledgement of the commit command and repeats the first frame byte
  // for byte.
  EXPECT_EQ(channel.written, (std::vector<std::string>{ready, ready}));
  // Reading the command and waiting for the exit share the same absolute deadline; the wait does
  // not get a fresh lifetime.
  EXPECT_EQ(channel.readDeadlines, std::vector<std::int64_t>{kExpiry});
  EXPECT_EQ(factory.script->waitDeadlines, std::vector<std::int64_t>{kExpiry});
  ASSERT_EQ(factory.callers.size(), 1U);
  EXPECT_EQ(factory.callers[0].processId, 4242);
  EXPECT_EQ(factory.callers[0].processStartIdentity,
            testing::NativeInstallRequestFixture::kCallerStartIdentity);
  EXPECT_EQ(session.state(), State::kCommitted);
  // The list ends without "destroy" because the fixture still holds the session at this point.
  EXPECT_EQ(transaction().calls, (std::vector<std::string>{"prepare", "acceptCommit", "commitAfterExit"}));
}

TEST_F(NativeInstallSessionRunnerTest, CancelSendsTheRecoveryResult) {
  channel.incoming.push_back(Command(wire_operation::kCancelReservation));
  NativeInstallSessionRunner(session, factory).run(channel, request);

  ASSERT_EQ(channel.written.size(), 2U);
  // After a cancel command the second frame is the recovery result, not a repeated Ready.
  EXPECT_EQ(channel.written[1],
            EncodeNativeInstallRecoveryResultV1(
                {1, ExpectedReady().transactionId, "rolledBack", "oldTarget", kJournalSha256}));
  EXPECT_EQ(session.state(), State::kCancelled);
  EXPECT_EQ(transaction().calls, (std::vector<std::string>{"prepare", "cancel"}));
  // Cancelling does not depend on the caller's exit, so the monitor is never waited on.
  EXPECT_TRUE(factory.script->waitDeadlines.empty());
}

TEST_F(NativeInstallSessionRunnerTest, NothingIsReservedWhenTheRequestOrTheMonitorFails) {
  const struct {
    const char* name;
    std::function<void(RunnerHarness&)> arrange;
    std::string error;
  } cases[] = {
      {"invalid request", [](auto& t) { t.request = "[]"; }, "invalidType:request"},
      {"no monitor", [](auto& t) { t.factory.returnNothing = true; },
       std::string(session_message::kMonitorUnavailable)},
      {"monitor refused", [](auto& t) { t.factory.failCreate = true; }, "caller cannot be opened"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A new harness for each row keeps failure flags and recorded calls from leaking into the next
    // one.
    RunnerHarness t;
    row.arrange(t);
    EXPECT_EQ(t.RunAndCatch(), row.error);
    // No request reached the authorizer, which shows that parsing and opening the monitor both
    // come before the reservation and leave nothing to roll back.
    EXPECT_TRUE(t.authorizer.requests.empty());
    EXPECT_EQ(t.session.state(), State::kNew);
    EXPECT_TRUE(t.channel.written.empty());
  }
}

// Failures after the reservation: the runner rolls back by its phase and the first error leaves.
TEST_F(NativeInstallSessionRunnerTest, FailuresAfterTheReservationRollBackByPhase) {
  const struct {
    const char* name;
    std::function<void(RunnerHarness&)> arrange;
    std::string error;
    State state;
    std::vector<std::string> calls;
    // Counts successful writes: 0 when Ready itself fails, 1 when only Ready got out, 2 when the
    // acknowledgement followed.
    std::size_t framesWritten;
  } cases[] = {
      {"Ready cannot be written",
       [](auto& t) { t.channel.failingWrite = 0; },
       "pipe write failed",
       State::kCancelled,
       {"prepare", "cancel"},
       0},
      {"no command before the deadline",
       [](auto&) {},
       "pipe read deadline passed",
       State::kCancelled,
       {"prepare", "cancel"},
       1},
      {"command not canonical",
       [](auto& t) { t.channel.incoming.push_back("{ }"); },
       "nonCanonicalJson",
       State::kCancelled,
       {"prepare", "cancel"},
       1},
      {"token differs in one character",
       [](auto& t) {
         NativeInstallReadyV1 other = t.ExpectedReady();
         // The token is all 'r', so one 's' keeps it well formed and the refusal comes from the
         // comparison, not from the format check.
         other.readyToken[0] = 's';
         t.channel.incoming.push_back(CommandFor(wire_operation::kCommitAfterExit, other));
       },
       std::string(session_message::kReservationBindingMismatch),
       State::kCancelled,
       {"prepare", "cancel"},
       1},
      {"accepting the commit fails",
       [](auto& t) {
         // The acknowledgement is written after acceptCommit succeeds, so this failure leaves one
         // frame.
         t.transaction().failAcceptCommit = true;
         t.channel.incoming.push_back(t.Command(wire_operation::kCommitAfterExit));
       },
       "acceptCommit failed",
       State::kCancelled,
       {"prepare", "acceptCommit", "cancel"},
       1},
      {"acknowledgement cannot be written",
       [](auto& t) {
         // The write index counts from 0: write 0 is Ready and write 1 the acknowledgement. The
         // commit is already accepted by then and still has to be cancelled.
         t.channel.failingWrite = 1;
         t.channel.incoming.push_back(t.Command(wire_operation::kCommitAfterExit));
       },
       "pipe write failed",
       State::kCancelled,
       {"prepare", "acceptCommit", "cancel"},
       1},
      {"caller does not exit before the expiry",
       [](auto& t) {
         t.factory.script->failWait = true;
         t.channel.incoming.push_back(t.Command(wire_operation::kCommitAfterExit));
       },
       "caller did not exit before the deadline",
       State::kCancelled,
       {"prepare", "acceptCommit", "cancel"},
       2},
      {"commit fails after the caller exited",
       [](auto& t) {
         // Once commitAfterExit has been called there is no roll back, hence no "cancel" in the
         // calls and a state that stays kCommitting.
         t.transaction().failCommit = true;
         t.channel.incoming.push_back(t.Command(wire_operation::kCommitAfterExit));
       },
       "commitAfterExit failed",
       State::kCommitting,
       {"prepare", "acceptCommit", "commitAfterExit"},
       2},
      // The session has already cancelled or failed: the runner does not cancel again.
      {"command one millisecond late",
       [](auto& t) {
         t.channel.incoming.push_back(t.Command(wire_operation::kCommitAfterExit));
         // The clock moves after Ready was issued. Setting it earlier would shift the expiry as
         // well, and the command would not be late.
         t.channel.beforeRead = [&t] { t.now = kExpiry + 1; };
       },
       std::string(session_message::kExpiredBeforeCommit),
       State::kCancelled,
       {"prepare", "cancel"},
       1},
      {"recovery result cannot be written",
       [](auto& t) {
         // The cancel is done before its result is written, so the failed write must not lead to a
         // second one.
         t.channel.failingWrite = 1;
         t.channel.incoming.push_back(t.Command(wire_operation::kCancelReservation));
       },
       "pipe write failed",
       State::kCancelled,
       {"prepare", "cancel"},
       1},
      {"cancel command refused by the transaction",
       [](auto& t) {
         t.transaction().failCancel = true;
         t.channel.incoming.push_back(t.Command(wire_operation::kCancelReservation));
       },
       "cancel failed",
       State::kFailed,
       {"prepare", "cancel"},
       1},
      // A refused roll back is dropped: the first error leaves.
      {"roll back refused",
       [](auto& t) {
         t.transaction().failCancel = true;
         t.channel.incoming.push_back("[]");
       },
       "invalidJson",
       State::kFailed,
       {"prepare", "cancel"},
       1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    RunnerHarness t;
    row.arrange(t);
    EXPECT_EQ(t.RunAndCatch(), row.error);
    EXPECT_EQ(t.session.state(), row.state);
    EXPECT_EQ(t.transaction().calls, row.calls);
    EXPECT_EQ(t.channel.written.size(), row.framesWritten);
  }
}

}  // namespace
}  // namespace hoistwarden::core
