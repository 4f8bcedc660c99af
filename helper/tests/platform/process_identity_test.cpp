/*
 * Checks that a process start time is read as a count of 100-ns units since 1601, the same by id
 * and by pidfd. The value must lie between 1970 and one second from now, and a reaped process must
 * give ESRCH either way.
 */
#include "platform/process_identity.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {
namespace {

// 100-ns units from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kUnixEpochUnits = 116444736000000000ULL;

std::uint64_t NowUnits() {
  const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  // Dividing by a 100-ns duration gives a plain count: one second after 1970 is 10000000, which is
  // added to the epoch offset.
  return kUnixEpochUnits + static_cast<std::uint64_t>(since1970 / std::chrono::nanoseconds(100));
}

TEST(ProcessIdentityTest, ReadsThisProcessesStartTimeAsAFiletimeByIdAndByPidfd) {
  std::uint64_t byId = 0;
  ASSERT_EQ(ReadProcessStartIdentity(CurrentProcessId(), byId), 0);
  EXPECT_GT(byId, kUnixEpochUnits);
  // Boot time has whole seconds only; the process cannot have started more than a second from now.
  EXPECT_LT(byId, NowUnits() + 10000000ULL);

  const OwnedHandle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0U)));
  ASSERT_TRUE(pidfd.valid());
  std::uint64_t byPidfd = 0;
  ASSERT_EQ(ReadPidfdStartIdentity(pidfd.get(), byPidfd), 0);
  EXPECT_EQ(byPidfd, byId);
}

TEST(ProcessIdentityTest, RefusesAProcessThatHasExited) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::_exit(0);
  }
  // The pidfd has to be opened before waitpid, which releases the child's id.
  const OwnedHandle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0U)));
  ASSERT_TRUE(pidfd.valid());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  std::uint64_t identity = 0;
  EXPECT_EQ(ReadProcessStartIdentity(child, identity), ESRCH);
  EXPECT_EQ(ReadPidfdStartIdentity(pidfd.get(), identity), ESRCH);
  EXPECT_EQ(ReadProcessStartIdentity(0, identity), ESRCH);
}

}  // namespace
}  // namespace hoistwarden::platform
