/*
 * Provokes real system call failures and checks which SystemErrorKind their errno maps to: a
 * contended lock, a refused symbolic link and a missing file. Each test reads errno straight after
 * the failing call, since a later call could overwrite it.
 */
#include "platform/system_error_kind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/owned_handle.h"
#include "scratch_directory.h"

namespace hoistwarden::platform {
namespace {

// The kinds are checked against the errno the kernel really gives for each situation.
class SystemErrorKindTest : public ::testing::Test {
 protected:
  testing::ScratchDirectory dir_;
};

TEST_F(SystemErrorKindTest, AHeldLockIsBusy) {
  const std::string lock_path = dir_ / "target.lock";
  OwnedHandle holder(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  OwnedHandle contender(::open(lock_path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(holder.valid() && contender.valid());
  ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
  // flock locks belong to the open file description, so two separate opens conflict even within
  // one process; a dup of the holder would not.
  ASSERT_EQ(::flock(contender.get(), LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(SystemErrorKindFromErrno(errno), SystemErrorKind::busy);
}

TEST_F(SystemErrorKindTest, ASymbolicLinkRefusedByNoFollowIsUnsafe) {
  const std::string link_path = dir_ / "planted";
  std::filesystem::create_symlink("/etc/hostname", link_path);
  // O_NOFOLLOW fails with ELOOP on the link itself, whether or not its target exists.
  ASSERT_EQ(::open(link_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC), -1);
  EXPECT_EQ(SystemErrorKindFromErrno(errno), SystemErrorKind::unsafeObject);
}

TEST_F(SystemErrorKindTest, OtherFailuresAreIoFailures) {
  const std::string missing_path = dir_ / "missing";
  ASSERT_EQ(::open(missing_path.c_str(), O_RDONLY | O_CLOEXEC), -1);
  EXPECT_EQ(SystemErrorKindFromErrno(errno), SystemErrorKind::ioFailure);
  EXPECT_EQ(SystemErrorKindFromErrno(EXDEV), SystemErrorKind::ioFailure);
}

}  // namespace
}  // namespace hoistwarden::platform
