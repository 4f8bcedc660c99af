/*
 * Checks how a process's effective user, group and supplementary groups are read, first from
 * status text alone, then through a pidfd for this process, another user's, one that has exited
 * and one with a made-up record below a scratch root. Parked children provide the other processes
 * to read. The last test asks about elevation and capabilities as the current user and as a
 * throwaway one.
 */
#include "platform/process_credentials.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/owned_handle.h"
#include "scratch_directory.h"
#include "throwaway_user.h"

namespace hoistwarden::platform {
namespace {

using testing::OpenPidfd;
using testing::ParkedChild;

TEST(ParseProcessStatusCredentials, TakesTheEffectiveIdsAndTheGroupsOrRefusesTheRecord) {
  // The second of the four ids is the effective one, so 1000 1001 1002 1003 gives 1001. 4294967296
  // is 2 to the power 32, one more than a 32-bit uid can hold. Empty text has its own error,
  // ENODATA, apart from the EIO for a malformed record.
  const struct {
    const char* name;
    const char* status;
    int error;
    CredentialSnapshot credentials;
  } rows[] = {
      {"real, effective, saved and file system ids differ",
       "Name:\tx\nUid:\t1000\t1001\t1002\t1003\nGid:\t2000\t2001\t2002\t2003\nGroups:\t4 24 27 \n",
       0,
       {1001, 2001, {4, 24, 27}}},
      {"no supplementary groups", "Uid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t\n", 0, {0, 0, {}}},
      {"empty record", "", ENODATA, {}},
      {"no Uid line", "Gid:\t0\t0\t0\t0\nGroups:\t\n", EIO, {}},
      {"no Groups line", "Uid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\n", EIO, {}},
      {"three ids", "Uid:\t0\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t\n", EIO, {}},
      {"not a number", "Uid:\t0\tx\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t\n", EIO, {}},
      {"a uid beyond 32 bits", "Uid:\t0\t4294967296\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t\n", EIO, {}},
      {"a longer label is another line", "Uidx:\t1\t1\t1\t1\nGid:\t0\t0\t0\t0\nGroups:\t\n", EIO, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Filled with 77, a value no row uses, to show whether a refused record was written to the
    // output.
    CredentialSnapshot credentials{.uid = 77, .gid = 77, .groups = {77}};
    EXPECT_EQ(ParseProcessStatusCredentials(row.status, credentials), row.error);
    if (row.error == 0) {
      EXPECT_EQ(credentials.uid, row.credentials.uid);
      EXPECT_EQ(credentials.gid, row.credentials.gid);
      EXPECT_EQ(credentials.groups, row.credentials.groups);
    } else {
      EXPECT_EQ(credentials.uid, 77u) << "a refused record leaves the snapshot alone";
    }
  }
}

TEST(CredentialsOfProcess, ReadsThisProcessLikeTheCallsThatReportItsCredentials) {
  const OwnedHandle self(OpenPidfd(::getpid()));
  ASSERT_TRUE(self.valid());
  CredentialSnapshot read;
  ASSERT_EQ(CredentialsOfProcess(self.get(), read), 0);
  const CredentialSnapshot current = CurrentCredentials();
  EXPECT_EQ(read.uid, current.uid);
  EXPECT_EQ(read.gid, current.gid);
  // Vectors compare in order, so both sources have to list the groups alike.
  EXPECT_EQ(read.groups, current.groups);

  CredentialSnapshot own;
  ASSERT_EQ(CredentialsOfCurrentProcess(own), 0);
  EXPECT_EQ(own.uid, current.uid);
}

TEST(CredentialsOfProcess, ReadsAnotherUsersProcess) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const gid_t extra = 0;
  ParkedChild child([&] {
    // Groups go first and the uid last: once the uid is given up, the process may no longer change
    // its groups.
    return ::setgroups(1, &extra) == 0 && ::setresgid(user.gid(), user.gid(), user.gid()) == 0 &&
           ::setresuid(user.uid(), user.uid(), user.uid()) == 0;
  });
  const OwnedHandle pidfd(OpenPidfd(child.pid()));
  ASSERT_TRUE(pidfd.valid());
  CredentialSnapshot read;
  ASSERT_EQ(CredentialsOfProcess(pidfd.get(), read), 0);
  EXPECT_EQ(read.uid, user.uid());
  EXPECT_EQ(read.gid, user.gid());
  EXPECT_EQ(read.groups, std::vector<std::uint32_t>{0});
}

TEST(CredentialsOfProcess, RefusesAnExitedProcessAndWhatIsNoPidfd) {
  ParkedChild child;
  const OwnedHandle pidfd(OpenPidfd(child.pid()));
  ASSERT_TRUE(pidfd.valid());
  CredentialSnapshot read;
  // Exited but not reaped: its record can still be read, but is no longer that of a living process.
  child.release();
  // A pidfd turns readable when its process exits, and polling doesn't reap it. The wait is capped
  // at 10 seconds.
  pollfd exited{pidfd.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&exited, 1, 10000), 1);
  EXPECT_EQ(CredentialsOfProcess(pidfd.get(), read), ESRCH);
  child.finish();
  EXPECT_EQ(CredentialsOfProcess(pidfd.get(), read), ESRCH);

  // An open descriptor that is no pidfd gives ESRCH, unlike -1, which is no descriptor at all and
  // gives EBADF.
  const OwnedHandle file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(CredentialsOfProcess(file.get(), read), ESRCH);
  EXPECT_EQ(CredentialsOfProcess(-1, read), EBADF);
}

TEST(CredentialsOfProcess, ReadsTheRecordBelowTheGivenRoot) {
  ParkedChild child;
  const OwnedHandle pidfd(OpenPidfd(child.pid()));
  ASSERT_TRUE(pidfd.valid());
  const testing::ScratchDirectory proc;
  const std::filesystem::path folder = proc.path() / std::to_string(child.pid());
  std::filesystem::create_directories(folder);
  CredentialSnapshot read;
  // The process has not been released, yet without a record below this root it counts as gone.
  EXPECT_EQ(CredentialsOfProcess(pidfd.get(), read, proc.path().string()), ESRCH) << "no record";
  // Made-up ids, so a pass shows that this file was read and not the system's record.
  std::ofstream(folder / "status") << "Uid:\t4242\t4243\t0\t0\nGid:\t7\t8\t0\t0\nGroups:\t9\n";
  ASSERT_EQ(CredentialsOfProcess(pidfd.get(), read, proc.path().string()), 0);
  EXPECT_EQ(read.uid, 4243u);
  EXPECT_EQ(read.gid, 8u);
}

TEST(ProcessElevation, RootIsElevatedAndHoldsCapabilitiesAnOrdinaryUserNeither) {
  EXPECT_EQ(IsProcessElevated(), ::geteuid() == 0);
  if (::geteuid() == 0) {
    EXPECT_TRUE(HoldsEffectiveCapabilities());
  }
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  // Both answers are taken inside run, under the user's ids.
  EXPECT_EQ(user.run([] {
    return std::string(IsProcessElevated() ? "elevated" : "not elevated") +
           (HoldsEffectiveCapabilities() ? ", capabilities" : ", no capabilities");
  }),
            "not elevated, no capabilities");
}

}  // namespace
}  // namespace hoistwarden::platform
