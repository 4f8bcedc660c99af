#include "platform/file_security.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/owned_handle.h"
#include "platform/sddl.h"
#include "scratch_directory.h"

namespace hoistwarden::platform {
namespace {

// An access ACL in the kernel's attribute form (version 2, then tag, permissions, id per entry) that
// grants uid 1234 read access besides the owner, group and other entries.
std::vector<std::uint8_t> AclGrantingAnotherUser() {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, 0xFFFFFFFF},
                           {0x02, 4, 1234},
                           {0x04, 0, 0xFFFFFFFF},
                           {0x10, 4, 0xFFFFFFFF},
                           {0x20, 0, 0xFFFFFFFF}};
  std::vector<std::uint8_t> bytes{2, 0, 0, 0};
  for (const Entry& entry : entries) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&entry);
    bytes.insert(bytes.end(), raw, raw + sizeof entry);
  }
  return bytes;
}

class FileSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  const PosixSecurity applied{
      .uid = 65534, .gid = 65534, .mode = 0640, .directory = false, .accessAcl = false};
  ASSERT_EQ(ApplyPosixSecurity(file_.get(), applied), 0);
  PosixSecurity read;
  ASSERT_EQ(ReadPosixSecurity(file_.get(), read), 0);
  EXPECT_EQ(read, applied);

  struct stat status {};
  ASSERT_EQ(::stat((scratch_ / "file").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(FileSecurityTest, AnAccessAclMakesTheDerivedDaclUnprotected) {
  SecurityDescriptor before;
  ASSERT_EQ(ReadSecurityDescriptor(file_.get(), before), 0);
  EXPECT_TRUE(before.daclProtected);

  const std::vector<std::uint8_t> acl = AclGrantingAnotherUser();
  if (::fsetxattr(file_.get(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no POSIX ACLs here: " << std::strerror(errno);
  }
  PosixSecurity security;
  ASSERT_EQ(ReadPosixSecurity(file_.get(), security), 0);
  EXPECT_TRUE(security.accessAcl);
  SecurityDescriptor after;
  ASSERT_EQ(ReadSecurityDescriptor(file_.get(), after), 0);
  EXPECT_FALSE(after.daclProtected);
}

TEST_F(FileSecurityTest, PathOnlyDescriptorsAreRefused) {
  const OwnedHandle pathOnly(::open((scratch_ / "file").c_str(), O_PATH | O_CLOEXEC));
  ASSERT_TRUE(pathOnly.valid());
  PosixSecurity security;
  EXPECT_EQ(ReadPosixSecurity(pathOnly.get(), security), EBADF);
  EXPECT_EQ(ApplyPosixSecurity(pathOnly.get(), {}), EBADF);
}

}  // namespace
}  // namespace hoistwarden::platform
