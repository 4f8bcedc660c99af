/*
 * Runs the protected and the portable session against pipe servers that live in processes of their
 * own, and checks which of them reach the runner. The test plays the helper and connects as the
 * client, while the caller owns the listening end. A recording runner copies what it is given into
 * a ServerSeen, which must stay untouched when a session is refused. A serving caller holds its
 * connection until signal() and reports through finish(), so the tests call the two in that order.
 */
#include "recovery/pipe_session/one_shot_pipe_session.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>

#include "child_process.h"
#include "error_message.h"
#include "fakes/fake_clock.h"
#include "pipe_caller.h"
#include "platform/process_start_identity.h"
#include "recovery/pipe_session/caller_pipe.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"
#include "recovery/pipe_session/process_user_sid.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

using namespace std::chrono_literals;
using testing::AcceptOne;
using testing::ErrorMessage;
using testing::PipeCaller;

using PipeSession = int (*)(std::string_view, std::string_view, std::chrono::milliseconds,
                            const CallerPipeRunner&, const platform::Clock&);

// Pairs a session function with the two messages in which the modes differ, so that one test body
// can run over both.
struct Mode {
  const char* name;
  PipeSession run;
  std::string_view runnerRequired;
  std::string_view callerRefused;
};
const Mode kProtected{"protected", RunProtectedPipeSession,
                      core::named_pipe_message::kProtectedRunnerRequired,
                      core::named_pipe_message::kCallerValidationFailed};
const Mode kPortable{"portable", RunPortablePipeSession, core::named_pipe_message::kPortableRunnerRequired,
                     core::named_pipe_message::kPortableCallerValidationFailed};
const Mode kModes[] = {kProtected, kPortable};

// A caller that serves the connection until the test lets it go.
std::string ServeUntilSignalled(int listener, const PipeCaller::Control& control) {
  // The connection stays open until the signal, so the server process is still there while the
  // session examines it.
  const int connection = AcceptOne(listener, control);
  control.awaitSignal();
  ::close(connection);
  return "served";
}

// What the runner saw of the pipe server: its id, and whether its pidfd names the process with that id
// and start identity.
struct ServerSeen {
  // Stays false unless the runner is invoked, which is how the tests tell a refusal before the
  // runner from one after it.
  bool called = false;
  std::int64_t processId = 0;
  bool pidfdNamesIt = false;
  std::string userSid;
};

// The runner holds `seen` by reference, so the ServerSeen has to outlive the session. It reads the
// process while the server is still alive, as the identity and the user are no longer readable
// later.
CallerPipeRunner Recording(ServerSeen& seen) {
  return [&seen](int, std::int64_t serverProcessId, int serverProcess) {
    seen.called = true;
    seen.processId = serverProcessId;
    std::int64_t byId = 0;
    std::int64_t byPidfd = 0;
    // An id can be used again by a later process, so the start identity is read once by id and
    // once through the pidfd and the two are compared. Both reads must return 0 first; otherwise
    // two failed reads would compare as 0 == 0 and pass.
    seen.pidfdNamesIt = platform::ReadProcessStartIdentity(serverProcessId, byId) == 0 &&
                        platform::ReadPidfdStartIdentity(serverProcess, byPidfd) == 0 && byId == byPidfd;
    seen.userSid = GetProcessUserSid(serverProcess);
  };
}

class PipeSessionTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of declaration, so the nonce has to stand before the name
  // derived from it. Each test gets a new fixture object and with it a new pipe name.
  std::string nonce = testing::RandomPipeNonce();
  std::string name = DerivePipeNameFromNonce(nonce);
};

TEST_F(PipeSessionTest, EachModeRequiresARunnerBeforeAnythingElse) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    // The pipe name and the nonce are wrong as well, so the message about the runner shows that
    // the runner is checked first.
    EXPECT_EQ(ErrorMessage<NamedPipeTransportError>(
                  [&] { mode.run("not the name", "not a nonce", 1000ms, nullptr, platform::SystemClock()); }),
              mode.runnerRequired);
  }
}

// `text` with the case of its first letter from `from` on changed.
std::string WithOneLetterInOtherCase(std::string text, std::size_t from) {
  for (std::size_t index = from; index < text.size(); ++index) {
    // isalpha is undefined for negative values, and a plain char may be negative, hence the cast.
    if (std::isalpha(static_cast<unsigned char>(text[index]))) {
      // The two cases of an ASCII letter differ only in the bit 0x20: 'a' is 0x61 and becomes
      // 0x41, which is 'A'.
      text[index] = static_cast<char>(text[index] ^ 0x20);
      return text;
    }
  }
  // Without a letter to change, the text is made different by its length, so the result never
  // equals the input.
  return text + "x";
}

TEST_F(PipeSessionTest, ThePipeArgumentMustBeTheNameOfTheNonceExactly) {
  // The first five rows keep a valid nonce and alter the pipe argument. The last three alter both
  // in step, so that the argument still is the prefix plus the nonce and only the form of the
  // nonce can be refused.
  const struct {
    const char* name;
    std::string pipeArgument;
    std::string nonce;
    std::string_view message;
  } rows[] = {
      {"the prefix in another case", WithOneLetterInOtherCase(name, 0), nonce,
       core::named_pipe_message::kLocatorNotNonceDerived},
      {"the nonce in another case", WithOneLetterInOtherCase(name, kCallerPipePrefix.size()), nonce,
       core::named_pipe_message::kLocatorNotNonceDerived},
      {"a Windows pipe prefix", "\\\\.\\pipe\\" + name, nonce,
       core::named_pipe_message::kLocatorNotNonceDerived},
      {"a trailing space", name + " ", nonce, core::named_pipe_message::kLocatorNotNonceDerived},
      {"the nonce alone", nonce, nonce, core::named_pipe_message::kLocatorNotNonceDerived},
      {"a 44-character nonce", name + "A", nonce + "A", core::named_pipe_message::kInvalidNonce},
      {"a '+' in the nonce", "verna-lift-+" + nonce.substr(1), "+" + nonce.substr(1),
       core::named_pipe_message::kInvalidNonce},
      {"a '/' in the nonce", "verna-lift-/" + nonce.substr(1), "/" + nonce.substr(1),
       core::named_pipe_message::kInvalidNonce},
  };
  // Nothing listens: a refused argument must fail before any connection is tried.
  for (const Mode& mode : kModes) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(mode.name) + ": " + row.name);
      bool called = false;
      // With the real clock and 60 seconds, a session that tried to connect would hold the test
      // for a minute and end with a return value instead of the expected message.
      EXPECT_EQ(ErrorMessage<NamedPipeTransportError>([&] {
                  mode.run(
                      row.pipeArgument, row.nonce, 60000ms, [&](int, std::int64_t, int) { called = true; },
                      platform::SystemClock());
                }),
                row.message);
      EXPECT_FALSE(called);
    }
  }
}

TEST_F(PipeSessionTest, APipeNeverCreatedEndsWith258WhenTheModesTimeIsUp) {
  for (const auto& [mode, timeout] : {std::pair{kProtected, kProtectedPipeConnectTimeout},
                                      std::pair{kPortable, kPortablePipeConnectTimeout}}) {
    SCOPED_TRACE(mode.name);
    const testing::FakeClock clock;
    bool called = false;
    EXPECT_EQ(mode.run(
                  name, nonce, timeout, [&](int, std::int64_t, int) { called = true; }, clock),
              kPipeNotConnected);
    EXPECT_FALSE(called);
    // The recorded waits add up to the whole timeout, so the session neither gives up early nor
    // waits beyond it.
    EXPECT_EQ(std::accumulate(clock.waits.begin(), clock.waits.end(), 0ms), timeout);
  }
  // Pins the two limits themselves, since the loop above would pass with other values too.
  EXPECT_EQ(kProtectedPipeConnectTimeout, 30000ms);
  EXPECT_EQ(kPortablePipeConnectTimeout, 90000ms);

  // The same on the real clock, with a short time.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunProtectedPipeSession(
                name, nonce, 200ms, [](int, std::int64_t, int) {}, platform::SystemClock()),
            kPipeNotConnected);
  // Only a lower bound is checked, because a busy machine may take longer than 200ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

// A clock that starts the caller once 20 seconds of the connection time have passed.
class CallerStartingClock final : public platform::Clock {
 public:
  CallerStartingClock(std::chrono::milliseconds at, std::function<void()> start)
      : at_(at), start_(std::move(start)) {}
  // The time starts at the clock's epoch and moves only through sleepFor, so the time since the
  // epoch is the total slept so far.
  std::chrono::steady_clock::time_point now() const noexcept override { return now_; }
  void sleepFor(std::chrono::milliseconds duration) const noexcept override {
    // The Clock interface makes sleepFor const, so the members it changes are mutable.
    now_ += duration;
    if (start_ && now_.time_since_epoch() >= at_) {
      // Empties start_ before the call, so that the caller is started once although the condition
      // stays true for every later sleep.
      std::exchange(start_, nullptr)();
    }
  }
  std::int64_t unixMilliseconds() const noexcept override { return 0; }

 private:
  std::chrono::milliseconds at_;
  mutable std::function<void()> start_;
  mutable std::chrono::steady_clock::time_point now_{};
};

TEST_F(PipeSessionTest, APipeCreated20SecondsLateIsStillConnected) {
  std::unique_ptr<PipeCaller> caller;
  // The lambda runs inside one of the session's own pauses, 20 seconds into a limit of 30, so the
  // attempts before it find no pipe and a later one does.
  const CallerStartingClock clock(20000ms,
                                  [&] { caller = std::make_unique<PipeCaller>(name, ServeUntilSignalled); });
  ServerSeen seen;
  EXPECT_EQ(RunProtectedPipeSession(name, nonce, kProtectedPipeConnectTimeout, Recording(seen), clock),
            kPipeSessionCompleted);
  // Guards the uses of the pointer below: it stays empty if the clock never reached 20 seconds.
  ASSERT_TRUE(caller);
  EXPECT_TRUE(seen.called);
  EXPECT_EQ(seen.processId, caller->pid());
  caller->signal();
  EXPECT_EQ(caller->finish(), "served");
}

TEST_F(PipeSessionTest, BothModesServeACallerOfTheHelpersOwnUser) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    // A nonce for each mode keeps the second session away from the pipe of the first caller.
    const std::string modeNonce = testing::RandomPipeNonce();
    const std::string modeName = DerivePipeNameFromNonce(modeNonce);
    PipeCaller caller(modeName, ServeUntilSignalled);
    ServerSeen seen;
    EXPECT_EQ(mode.run(modeName, modeNonce, 10000ms, Recording(seen), platform::SystemClock()),
              kPipeSessionCompleted);
    EXPECT_TRUE(seen.called);
    EXPECT_EQ(seen.processId, caller.pid());
    EXPECT_TRUE(seen.pidfdNamesIt);
    // The caller is a child of the test process and runs as the same user, so both SID texts must
    // be equal.
    EXPECT_EQ(seen.userSid, GetCurrentProcessUserSid());
    caller.signal();
    EXPECT_EQ(caller.finish(), "served");
  }
}

TEST_F(PipeSessionTest, ACallerOfAnotherUserServesOnlyTheProtectedMode) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  // The expected text ends in the numeric user id: an id of 4242 gives "S-1-22-1-4242".
  const std::string userSid = "S-1-22-1-" + std::to_string(user.uid());
  {
    // Passing the user makes the caller run as that user, while the session stays in the test
    // process.
    PipeCaller caller(name, ServeUntilSignalled, &user);
    ServerSeen seen;
    EXPECT_EQ(RunProtectedPipeSession(name, nonce, 10000ms, Recording(seen), platform::SystemClock()),
              kPipeSessionCompleted);
    EXPECT_TRUE(seen.called);
    EXPECT_EQ(seen.processId, caller.pid());
    EXPECT_TRUE(seen.pidfdNamesIt);
    EXPECT_EQ(seen.userSid, userSid);
    caller.signal();
    EXPECT_EQ(caller.finish(), "served");
  }
  {
    PipeCaller caller(name, ServeUntilSignalled, &user);
    ServerSeen seen;
    EXPECT_EQ(ErrorMessage<NamedPipeTransportError>([&] {
                RunPortablePipeSession(name, nonce, 10000ms, Recording(seen), platform::SystemClock());
              }),
              core::named_pipe_message::kPortableCallerValidationFailed);
    // The portable session connected but refused the server before handing it to the runner. The
    // caller's "served" below shows that the connection did reach it.
    EXPECT_FALSE(seen.called);
    caller.signal();
    EXPECT_EQ(caller.finish(), "served");
  }
  // A helper running as that user serves its own user's caller in the portable mode.
  EXPECT_EQ(user.run([&]() -> std::string {
    PipeCaller caller(name, ServeUntilSignalled);
    ServerSeen seen;
    // This block runs as the throwaway user, and so does the caller it starts. The exit code, the
    // user and the caller's answer are joined into one string, as that is what comes back to the
    // test.
    const int exitCode =
        RunPortablePipeSession(name, nonce, 10000ms, Recording(seen), platform::SystemClock());
    // finish() in the next statement waits for the caller's end, which comes only after this
    // signal.
    caller.signal();
    return std::to_string(exitCode) + " " + seen.userSid + " " + caller.finish();
  }),
            "0 " + userSid + " served");
}

TEST_F(PipeSessionTest, AServerThatExitedIsRefusedEvenWhileItsSocketLivesOn) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const std::string modeNonce = testing::RandomPipeNonce();
    const std::string modeName = DerivePipeNameFromNonce(modeNonce);
    PipeCaller caller(modeName, [](int listener, const PipeCaller::Control&) -> std::string {
      // The listening socket passes to another process that keeps it open, so connecting still
      // works after the process that created it has gone.
      testing::HandOverToKeeper(listener, -1);
      return "handed over";
    });
    // Waiting for the end of the server first makes sure that it has exited before the session
    // connects.
    EXPECT_EQ(caller.finish(), "handed over");
    ServerSeen seen;
    EXPECT_EQ(ErrorMessage<NamedPipeTransportError>(
                  [&] { mode.run(modeName, modeNonce, 10000ms, Recording(seen), platform::SystemClock()); }),
              mode.callerRefused);
    EXPECT_FALSE(seen.called);
  }
}

TEST_F(PipeSessionTest, AServerOutsideTheHelpersPidNamespaceHasNoProcessId) {
  // Making a pid namespace takes a privilege that an ordinary user lacks.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a pid namespace";
  }
  // The caller is started before the namespace is made, so it stays in the outer one.
  PipeCaller caller(name, ServeUntilSignalled);
  // The helper runs as the first process of a namespace of its own, where the caller has no id.
  const std::string report = testing::RunInChild(
      [] { return ::unshare(CLONE_NEWPID) == 0; },
      [&] {
        // unshare(CLONE_NEWPID) does not move the process that calls it, only the children it
        // makes afterwards. The second RunInChild is therefore what puts the session into the new
        // namespace.
        return testing::RunInChild([] { return true; },
                                   [&] {
                                     return ErrorMessage<NamedPipeTransportError>([&] {
                                       RunProtectedPipeSession(
                                           name, nonce, 10000ms, [](int, std::int64_t, int) {},
                                           platform::SystemClock());
                                     });
                                   });
      });
  // The kernel gives 0 as the id of a peer that the reader's namespace cannot see, so there is no
  // process to examine. The message has passed through both children as their report.
  EXPECT_EQ(report, core::named_pipe_message::kServerPidUnavailable);
  caller.signal();
  EXPECT_EQ(caller.finish(), "served");
}

}  // namespace
}  // namespace hoistwarden::recovery
