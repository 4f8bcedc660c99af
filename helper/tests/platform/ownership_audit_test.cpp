#include "platform/ownership_audit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/owned_handle.h"
#include "scratch_directory.h"
#include "throwaway_user.h"

namespace hoistwarden::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kTrusted = 1000;

TEST(OwnershipAuditTest, OnlyRootAndTheTrustedOwnerMayChangeADirectory) {
  struct Row {
    const char* name;
    std::uint32_t uid;
    std::uint32_t mode;
    bool folder;    // controlled as the audited folder itself
    bool ancestor;  // controlled as a directory above it
  };
  const Row rows[] = {
      {"root's private directory", 0, 0700, true, true},
      {"root's shared directory", 0, 0755, true, true},
      {"the trusted owner's", kTrusted, 0755, true, true},
      {"another user's", 2000, 0755, false, false},
      {"writable by its group", 0, 0775, false, false},
      {"writable by everyone", kTrusted, 0757, false, false},
      {"sticky and writable by everyone, as /tmp", 0, 01777, false, true},
      {"sticky but another user's", 2000, 01777, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PosixSecurity security{.uid = row.uid, .gid = 50, .mode = row.mode, .directory = true};
    EXPECT_EQ(IsOwnerControlledDirectory(security, kTrusted, false), row.folder);
    EXPECT_EQ(IsOwnerControlledDirectory(security, kTrusted, true), row.ancestor);
  }
  EXPECT_FALSE(IsOwnerControlledDirectory({.uid = 0, .gid = 0, .mode = 0600, .directory = false}, 0, false))
      << "a file holds no entries to protect";
}

// Gives an open directory an access ACL whose mask grants the named user `permissions` (7 or 5).
bool AddAccessAclForUser(int descriptor, std::uint32_t user, std::uint16_t permissions) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  const Entry entries[] = {{0x01, 7, kNoId},
                           {0x02, permissions, user},
                           {0x04, 5, kNoId},
                           {0x10, permissions, kNoId},
                           {0x20, 5, kNoId}};
  std::vector<std::uint8_t> bytes{2, 0, 0, 0};
  for (const Entry& entry : entries) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&entry);
    bytes.insert(bytes.end(), raw, raw + sizeof entry);
  }
  return ::fsetxattr(descriptor, "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

class OwnershipChainTest : public ::testing::Test {
 protected:
  OwnershipAudit audit(const fs::path& path) const {
    const OwnedHandle directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(directory.valid()) << path;
    return AuditOwnerControlledChain(directory.get(), ::geteuid());
  }

  testing::ScratchDirectory scratch_;
};

TEST_F(OwnershipChainTest, AuditsTheFolderAndEveryDirectoryAboveItUpToTheRoot) {
  const fs::path folder = scratch_.path() / "install" / "parent";
  fs::create_directories(folder);
  fs::permissions(scratch_.path() / "install", fs::perms(0755));
  fs::permissions(folder, fs::perms(0755));
  const OwnershipAudit controlled = audit(folder);
  EXPECT_EQ(controlled.error, 0);
  EXPECT_TRUE(controlled.ownerControlled) << "the temporary folder above is sticky, the rest is ours";

  fs::permissions(scratch_.path() / "install", fs::perms(0775));
  EXPECT_FALSE(audit(folder).ownerControlled) << "an ancestor writable by its group";
  fs::permissions(scratch_.path() / "install", fs::perms(0755));
  fs::permissions(folder, fs::perms(01777));
  EXPECT_FALSE(audit(folder).ownerControlled) << "the folder itself may not rely on its sticky bit";
}

TEST_F(OwnershipChainTest, FollowsTheDirectoriesThatHoldTheFolderNowNotThePathItWasOpenedBy) {
  const fs::path folder = scratch_.path() / "safe" / "parent";
  fs::create_directories(folder);
  fs::create_directories(scratch_.path() / "shared");
  fs::permissions(scratch_.path() / "shared", fs::perms(0777));
  const OwnedHandle held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(held.valid());
  EXPECT_TRUE(AuditOwnerControlledChain(held.get(), ::geteuid()).ownerControlled);
  // Moved below a folder everyone may write: the held directory is audited where it is.
  fs::rename(scratch_.path() / "safe", scratch_.path() / "shared" / "safe");
  EXPECT_FALSE(AuditOwnerControlledChain(held.get(), ::geteuid()).ownerControlled);
}

TEST_F(OwnershipChainTest, AnAclCountsOnlyWhenItLetsAnotherUserWrite) {
  const fs::path folder = scratch_.path() / "acl";
  fs::create_directory(folder);
  const OwnedHandle directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!AddAccessAclForUser(directory.get(), 1234, 5)) {
    GTEST_SKIP() << "no POSIX ACLs here";
  }
  EXPECT_TRUE(audit(folder).ownerControlled) << "another user may only read and search";
  ASSERT_TRUE(AddAccessAclForUser(directory.get(), 1234, 7));
  EXPECT_FALSE(audit(folder).ownerControlled) << "another user may write through the ACL";
}

TEST(OwnershipChainAsUserTest, TheTrustedOwnerIsTheUserAndRootOnly) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const fs::path folder = user.home() / "apps";
  const std::string report = user.run([&]() -> std::string {
    fs::create_directory(folder);
    const OwnedHandle held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const OwnershipAudit asUser = AuditOwnerControlledChain(held.get(), ::geteuid());
    const OwnershipAudit forRoot = AuditOwnerControlledChain(held.get(), 0);
    return std::string(asUser.ownerControlled ? "user trusted" : "user refused") + ", " +
           (forRoot.ownerControlled ? "root alone trusted" : "root alone refused");
  });
  EXPECT_EQ(report, "user trusted, root alone refused");
}

}  // namespace
}  // namespace hoistwarden::platform
