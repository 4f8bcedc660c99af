/*
 * Tests reading and changing a file's owner, group, mode and ACL state through an open descriptor.
 * Each test gets a new file from the fixture, changes it and reads it back, either as plain Unix
 * security or as the security descriptor derived from it.
 */
#include "platform/file_security.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "access_acl.h"
#include "platform/owned_handle.h"
#include "scratch_directory.h"

namespace hoistwarden::platform {
namespace {

class FileSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can rely on root and an
    // open file.
    if (::geteuid() != 0) {
      GTEST_SKIP() << "changing owners needs root";
    }
    file_.resetTo(::open((scratch_ / "file").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE(file_.valid());
  }

  testing::ScratchDirectory scratch_;
  OwnedHandle file_;
};

TEST_F(FileSecurityTest, AppliesOwnerGroupAndTheExactModeThroughTheDescriptor) {
  // Owner, group and mode all differ from those of the new file, so a step left out shows up in
  // the comparison.
  const PosixSecurity applied{
      .uid = 65534, .gid = 65534, .mode = 0640, .directory = false, .accessAcl = false};
  ASSERT_EQ(ApplyPosixSecurity(file_.get(), applied), 0);
  PosixSecurity read;
  ASSERT_EQ(ReadPosixSecurity(file_.get(), read), 0);
  EXPECT_EQ(read, applied);

  // Asks the kernel by path as well, so that a matching mistake in the apply and read functions
  // cannot hide.
  struct stat status {};
  ASSERT_EQ(::stat((scratch_ / "file").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(FileSecurityTest, AnAccessAclMakesTheDerivedDaclUnprotected) {
  SecurityDescriptor before;
  ASSERT_EQ(ReadSecurityDescriptor(file_.get(), before, SystemUserAccounts()), 0);
  EXPECT_TRUE(before.daclProtected);

  // Not every file system keeps ACLs; the strerror text tells that case apart in the skip message.
  if (!testing::AddAccessAclForAnotherUser(file_.get())) {
    GTEST_SKIP() << "no POSIX ACLs here: " << std::strerror(errno);
  }
  PosixSecurity security;
  ASSERT_EQ(ReadPosixSecurity(file_.get(), security), 0);
  EXPECT_TRUE(security.accessAcl);
  SecurityDescriptor after;
  ASSERT_EQ(ReadSecurityDescriptor(file_.get(), after, SystemUserAccounts()), 0);
  EXPECT_FALSE(after.daclProtected);
}

TEST_F(FileSecurityTest, PathOnlyDescriptorsAreRefused) {
  // An O_PATH descriptor names a file without opening it for reading or writing, and the kernel
  // answers fchmod or fchown on it with EBADF.
  const OwnedHandle pathOnly(::open((scratch_ / "file").c_str(), O_PATH | O_CLOEXEC));
  ASSERT_TRUE(pathOnly.valid());
  PosixSecurity security;
  EXPECT_EQ(ReadPosixSecurity(pathOnly.get(), security), EBADF);
  EXPECT_EQ(ApplyPosixSecurity(pathOnly.get(), {}), EBADF);
}

}  // namespace
}  // namespace hoistwarden::platform
