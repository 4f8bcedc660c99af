/*
 * Checks how a pipe name is built from a nonce, and how a connection to that pipe is retried,
 * given up or failed. The retry tests pass a fake clock that records the pauses asked for, so
 * timeouts of 30 and 90 seconds are judged by the recorded waits. Most names come from a random
 * nonce, which keeps one test from meeting the listener of another. The last test runs in a child
 * process, because the system call filter it installs cannot be taken off again.
 */
#include "recovery/pipe_session/caller_pipe.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "child_process.h"
#include "error_message.h"
#include "fakes/fake_clock.h"
#include "pipe_caller.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"

namespace hoistwarden::recovery {
namespace {

using namespace std::chrono_literals;
using testing::ErrorMessage;

TEST(DerivePipeNameFromNonce, PutsThePrefixBeforeA43CharacterBase64UrlNonceOnly) {
  const std::string nonce = "AZaz09-_AZaz09-_AZaz09-_AZaz09-_AZaz09-_AZa";
  ASSERT_EQ(nonce.size(), 43u);
  EXPECT_EQ(DerivePipeNameFromNonce(nonce), "verna-lift-" + nonce);

  // Each row breaks one rule only. Where a character is added, substr(1) first takes one away, so
  // 42 + 1 gives 43 again and the length cannot be the reason for the refusal. The NUL is built
  // with a count because the literal "\0" would convert to an empty string.
  const struct {
    const char* name;
    std::string nonce;
  } refused[] = {
      {"44 characters", nonce + "A"},
      {"42 characters", nonce.substr(1)},
      {"empty", ""},
      {"'+' of the standard alphabet", "+" + nonce.substr(1)},
      {"'/' of the standard alphabet", nonce.substr(1) + "/"},
      {"padding", nonce.substr(1) + "="},
      {"a NUL byte", std::string(1, '\0') + nonce.substr(1)},
      {"a byte above 127", "\xc3" + nonce.substr(1)},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorMessage<NamedPipeTransportError>([&] { DerivePipeNameFromNonce(row.nonce); }),
              core::named_pipe_message::kInvalidNonce);
  }
}

TEST(ConnectCallerPipe, RetriesEvery10MillisecondsUntilTheTimeIsUp) {
  const std::string name = "verna-lift-" + testing::RandomPipeNonce();
  for (const auto timeout : {30000ms, 90000ms, 25ms}) {
    SCOPED_TRACE(timeout.count());
    const testing::FakeClock clock;
    EXPECT_FALSE(ConnectCallerPipe(name, timeout, clock).valid());
    ASSERT_FALSE(clock.waits.empty());
    // The pauses add up to the timeout exactly: 25ms is waited as 10, 10 and 5.
    EXPECT_EQ(std::accumulate(clock.waits.begin(), clock.waits.end(), 0ms), timeout);
    for (std::size_t index = 0; index + 1 < clock.waits.size(); ++index) {
      ASSERT_EQ(clock.waits[index], 10ms);
    }
    // 25 % 10 leaves a last pause of 5ms, while 30000 and 90000 leave no remainder and so end on a
    // full 10ms.
    EXPECT_EQ(clock.waits.back(), timeout % 10ms == 0ms ? 10ms : timeout % 10ms)
        << "the last pause is the time left";
  }
}

TEST(ConnectCallerPipe, ATimeoutOfNothingMakesNoAttempt) {
  const testing::FakeClock clock;
  EXPECT_FALSE(ConnectCallerPipe("verna-lift-" + testing::RandomPipeNonce(), 0ms, clock).valid());
  EXPECT_TRUE(clock.waits.empty());
}

TEST(ConnectCallerPipe, AFullQueueIsBusyAndTriedAgain) {
  const std::string name = "verna-lift-" + testing::RandomPipeNonce();
  // A listener that never accepts: its queue fills, and further connections are told to try again.
  testing::PipeCaller caller(name, [](int, const testing::PipeCaller::Control& control) {
    // Waiting here keeps the child and its listening socket alive without an accept.
    control.awaitSignal();
    return std::string();
  });
  std::vector<platform::OwnedHandle> queued;
  // The first connection uses the real clock, which gives the listener up to 10 seconds to be
  // reachable. It also shows that a later failure comes from the full queue and not from an absent
  // pipe.
  queued.push_back(ConnectCallerPipe(name, 10000ms, platform::SystemClock()));
  ASSERT_TRUE(queued.back().valid()) << "the listener was not reached";
  for (;;) {
    const testing::FakeClock clock;
    platform::OwnedHandle connection = ConnectCallerPipe(name, 100ms, clock);
    if (!connection.valid()) {
      // 100ms at 10ms a pause makes 10 waits.
      EXPECT_EQ(clock.waits.size(), 10u) << "a busy pipe is tried until the time is up";
      break;
    }
    queued.push_back(std::move(connection));
    // Bounds the loop, so a queue that takes every connection fails the test instead of running
    // on.
    ASSERT_LT(queued.size(), 1000u) << "the queue never filled";
  }
  // The child is still waiting for this signal, so it has to come before finish().
  caller.signal();
  EXPECT_EQ(caller.finish(), "");
}

// Makes every later socket() of this process fail with EACCES, as a sandbox that allows no sockets
// would.
bool RefuseSocketCreation() {
  // The first instruction loads the system call number. If it is socket, the jump of 0 falls
  // through to the EACCES return; otherwise the jump of 1 skips that return and reaches ALLOW.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // The kernel takes a filter from a process without privileges only once no_new_privs is set, so
  // this order matters.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(ConnectCallerPipe, AFailureOtherThanAnAbsentOrBusyPipeIsRaised) {
  const std::string name = "verna-lift-" + testing::RandomPipeNonce();
  // The filter is installed in the child before the connection is tried, and the error text comes
  // back as the child's report. EACCES means neither an absent nor a busy pipe, so it must raise
  // an error rather than end as a connection that is not valid.
  EXPECT_EQ(testing::RunInChild(RefuseSocketCreation,
                                [&name] {
                                  return ErrorMessage<NamedPipeTransportError>(
                                      [&name] { ConnectCallerPipe(name, 1000ms, platform::SystemClock()); });
                                }),
            core::named_pipe_message::kCannotConnect);
}

}  // namespace
}  // namespace hoistwarden::recovery
