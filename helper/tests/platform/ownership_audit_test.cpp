/*
 * Checks the rule that decides whether a folder, and what stands above it, can be changed only by
 * root and one trusted owner. The first tests feed the rule plain values for owner, mode and ACL
 * entries and parse ACLs from bytes; the fixture tests then audit real directories through an open
 * descriptor. The last two work with a throwaway user, and the final one compares folder,
 * ancestor, program and test root for the same security.
 */
#include "platform/ownership_audit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "access_acl.h"
#include "named_test_root.h"
#include "platform/owned_handle.h"
#include "platform/owner_controlled_program.h"
#include "platform/system_roots.h"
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
  // The two results differ only for a sticky directory of root's: others may add entries to it but
  // can't rename or delete what they don't own, so it will do above the folder and not as the
  // folder.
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
    // Group 50 is neither root's group nor trusted, so group write in 0775 counts as write by
    // someone else, even though root owns the directory.
    const AuditedSecurity security{.posix = {.uid = row.uid, .gid = 50, .mode = row.mode, .directory = true},
                                   .acl = {}};
    EXPECT_EQ(IsOwnerControlledDirectory(security, kTrusted, false), row.folder);
    EXPECT_EQ(IsOwnerControlledDirectory(security, kTrusted, true), row.ancestor);
  }
  // Owner root and mode 0600 would pass the rule for a directory, so the refusal can come only
  // from the directory flag.
  EXPECT_FALSE(IsOwnerControlledDirectory(
      {.posix = {.uid = 0, .gid = 0, .mode = 0600, .directory = false}, .acl = {}}, 0, false))
      << "a file holds no entries to protect";
}

TEST(OwnershipAuditTest, RootsGroupWritesOnlyWhereItIsTrustedAndUnknownAclEntriesGrantAnything) {
  // Builds a five-entry ACL around the entry under test. The owning group gets 5 (read and search)
  // and the mask 7, so the group write bit in a mode of 0775 is the mask's, and write beyond the
  // owner can come only from the added entry.
  const auto acl = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    return std::vector<AccessAclEntry>{
        {0x01, 7, 0}, {0x04, 5, 0}, {tag, permissions, id}, {0x10, 7, 0}, {0x20, 5, 0}};
  };
  struct Row {
    const char* name;
    AuditedSecurity object;
    bool rootOnly;       // root alone trusted
    bool withRootGroup;  // root and its group trusted
  };
  // Example: gid 50 with mode 0775 is refused without an ACL, but with an ACL granting 7 to group
  // 0 the second column turns true, since group 50 itself holds just 5. The unknown kind is
  // refused even with permissions 0.
  const Row rows[] = {
      {"group 0 may write", {.posix = {.uid = 0, .gid = 0, .mode = 0775}, .acl = {}}, false, true},
      {"group 50 may write", {.posix = {.uid = 0, .gid = 50, .mode = 0775}, .acl = {}}, false, false},
      {"an ACL lets group 0 write",
       {.posix = {.uid = 0, .gid = 50, .mode = 0775}, .acl = acl(0x08, 7, 0)},
       false,
       true},
      {"an ACL lets group 50 write",
       {.posix = {.uid = 0, .gid = 0, .mode = 0775}, .acl = acl(0x08, 7, 50)},
       false,
       false},
      {"an ACL lets root write by name",
       {.posix = {.uid = 0, .gid = 0, .mode = 0775}, .acl = acl(0x02, 7, 0)},
       true,
       true},
      {"an ACL entry of an unknown kind",
       {.posix = {.uid = 0, .gid = 0, .mode = 0755}, .acl = acl(0x40, 0, 0)},
       false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Root is the trusted owner in both calls, so the columns differ only in whether root's group
    // may write.
    EXPECT_EQ(OnlyTrustedMayWrite(row.object, 0), row.rootOnly);
    EXPECT_EQ(OnlyTrustedMayWrite(row.object, 0, RootGroupWrite::allowed), row.withRootGroup);
  }
}

TEST(AccessAclEntriesTest, ReadsTheKernelsFormAndRefusesAnyOther) {
  std::vector<AccessAclEntry> entries;
  // A header of 4 bytes holds version 2; two entries of 8 bytes follow, little-endian: tag,
  // permissions, id. The last id, d2 04 00 00, is 0x04D2 or 1234. The length 20 is passed because
  // the text contains zero bytes and would otherwise end after the first byte.
  const std::string twoEntries("\x02\0\0\0\x01\0\x07\0\xff\xff\xff\xff\x02\0\x06\0\xd2\x04\0\0", 20);
  ASSERT_EQ(ParseAccessAclEntries(twoEntries, entries), 0);
  EXPECT_EQ(entries, (std::vector<AccessAclEntry>{{0x01, 7, 0xFFFFFFFF}, {0x02, 6, 1234}}));
  for (const std::string& malformed :
       {std::string(), std::string("\x03\0\0\0", 4), twoEntries.substr(0, 19), twoEntries + '\0'}) {
    SCOPED_TRACE(malformed.size());
    EXPECT_EQ(ParseAccessAclEntries(malformed, entries), EINVAL);
  }
}

// Gives an open directory an access ACL whose mask grants the named user `permissions` (7 or 5).
bool AddAccessAclForUser(int descriptor, std::uint32_t user, std::uint16_t permissions) {
  // Two 16-bit fields and a 32-bit id fill 8 bytes without padding, so on a little-endian machine
  // the raw struct is already the form the kernel reads.
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  // The kernel wants the entries in ascending tag order. The mask repeats the named user's
  // permissions; a narrower one would withhold part of them.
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
    // The handle is opened anew for each audit and closed on return. The audit trusts the
    // effective user besides root, so the directories a test makes count as its own.
    const OwnedHandle directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(directory.valid()) << path;
    return AuditOwnerControlledChain(directory.get(), ::geteuid());
  }

  testing::ScratchDirectory scratch_;
};

TEST_F(OwnershipChainTest, AuditsTheFolderAndEveryDirectoryAboveItUpToTheRoot) {
  const fs::path folder = scratch_.path() / "install" / "parent";
  fs::create_directories(folder);
  // Modes are set explicitly because the umask shapes what create_directories leaves; with a umask
  // of 002 the folders would be 0775 and be refused.
  fs::permissions(scratch_.path() / "install", fs::perms(0755));
  fs::permissions(folder, fs::perms(0755));
  const OwnershipAudit controlled = audit(folder);
  EXPECT_EQ(controlled.error, 0);
  EXPECT_TRUE(controlled.ownerControlled) << "the temporary folder above is sticky, the rest is ours";

  fs::permissions(scratch_.path() / "install", fs::perms(0775));
  EXPECT_FALSE(audit(folder).ownerControlled) << "an ancestor writable by its group";
  // Put back first, so that the next refusal can only come from the folder's own mode.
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
  // Accepted before the move, which pins the later refusal on the new ancestor, mode 0777 without
  // a sticky bit.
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
    // Created inside run so that the folder belongs to the user; that ownership is enough to make
    // the audit for root alone refuse it.
    fs::create_directory(folder);
    const OwnedHandle held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const OwnershipAudit asUser = AuditOwnerControlledChain(held.get(), ::geteuid());
    const OwnershipAudit forRoot = AuditOwnerControlledChain(held.get(), 0);
    return std::string(asUser.ownerControlled ? "user trusted" : "user refused") + ", " +
           (forRoot.ownerControlled ? "root alone trusted" : "root alone refused");
  });
  EXPECT_EQ(report, "user trusted, root alone refused");
}

// The one rule as every place that applies it meets it, run as a throwaway user who is the trusted
// owner: a folder audited itself and as the ancestor of one of the user's, a program file with the same
// security (the task runner's check) and, for root alone, a test root of that security.
TEST(OwnershipRuleAsUserTest, OneRuleForFoldersProgramsAndTestRoots) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  enum class Owner { root, user, stranger };
  constexpr std::uint32_t kStranger = 4242;
  constexpr std::uint32_t kStrangeGroup = 4243;
  constexpr std::uint32_t kNone = testing::kNoAclId;
  // An ACL of the owning user, the owning group (r-x), one more entry, a mask and others (r-x).
  const auto acl = [](testing::TestAclEntry entry, std::uint16_t mask) {
    return std::vector<testing::TestAclEntry>{
        {0x01, 7, kNone}, {0x04, 5, kNone}, entry, {0x10, mask, kNone}, {0x20, 5, kNone}};
  };
  // One security and the answers expected for it. The program shares the folder column, as both
  // are judged as the audited object and get no allowance for a sticky bit.
  struct Row {
    const char* name;
    Owner owner;
    mode_t mode;
    std::vector<testing::TestAclEntry> acl;
    bool folder;    // for the user, as the audited folder (and as a program file)
    bool ancestor;  // for the user, as a directory above the audited folder
    bool rootOnly;  // for root alone (a test root)
  };
  // Effective rights are an entry's permissions cut by the mask: a stranger's 7 under mask 5
  // leaves 5, so no write, while mask 7 over an entry of 5 also leaves 5. Write needs the bit in
  // both.
  const std::vector<Row> rows = {
      {"root's, 0755", Owner::root, 0755, {}, true, true, true},
      {"the user's, 0755", Owner::user, 0755, {}, true, true, false},
      {"a stranger's, 0755", Owner::stranger, 0755, {}, false, false, false},
      {"root's, 0775", Owner::root, 0775, {}, false, false, false},
      {"root's, 0777", Owner::root, 0777, {}, false, false, false},
      {"root's, sticky 01777", Owner::root, 01777, {}, false, true, false},
      {"a stranger's, sticky 01777", Owner::stranger, 01777, {}, false, false, false},
      // Before, a folder's audit took these from the mode alone and the root chain and the program
      // check refused any ACL.
      {"an ACL lets a stranger read", Owner::root, 0755, acl({0x02, 5, kStranger}, 5), true, true, true},
      {"the ACL's mask withholds a stranger's write", Owner::root, 0755, acl({0x02, 7, kStranger}, 5), true,
       true, true},
      {"an ACL's mask allows write that no entry has", Owner::root, 0755, acl({0x08, 5, kStrangeGroup}, 7),
       true, true, true},
      {"an ACL lets the user write a folder of root's", Owner::root, 0755, acl({0x02, 7, user.uid()}, 7),
       true, true, false},
      {"an ACL lets a stranger write", Owner::root, 0755, acl({0x02, 7, kStranger}, 7), false, false, false},
      {"an ACL lets another group write", Owner::root, 0755, acl({0x08, 7, kStrangeGroup}, 7), false, false,
       false},
      {"an ACL lets the owning group write",
       Owner::user,
       0755,
       {{0x01, 7, kNone}, {0x04, 7, kNone}, {0x10, 7, kNone}, {0x20, 5, kNone}},
       false,
       false,
       false},
  };
  const auto ownerIds = [&](Owner owner) -> std::pair<std::uint32_t, std::uint32_t> {
    switch (owner) {
      case Owner::root:
        return {0, 0};
      case Owner::user:
        return {user.uid(), user.gid()};
      case Owner::stranger:
        break;
    }
    return {kStranger, kStranger};
  };
  // Owner, mode, then the ACL, which sets the mode's group bits to its mask.
  const auto secure = [&](const fs::path& path, const Row& row) {
    // Opened without O_DIRECTORY because the same steps serve the folder and the program file. The
    // chain stops at the first step that fails, and an empty ACL list means the mode alone
    // decides.
    const OwnedHandle opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const auto [uid, gid] = ownerIds(row.owner);
    return opened.valid() && ::fchown(opened.get(), uid, gid) == 0 && ::fchmod(opened.get(), row.mode) == 0 &&
           (row.acl.empty() || testing::SetAccessAcl(opened.get(), row.acl));
  };
  std::string expected;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const Row& row = rows[index];
    const fs::path folder = user.home() / ("row" + std::to_string(index));
    fs::create_directory(folder);
    fs::create_directory(folder / "inner");
    // The inner folder is the user's with 0755 and passes by itself, so its audit turns on the
    // row's folder above it.
    ASSERT_EQ(::chown((folder / "inner").c_str(), user.uid(), user.gid()), 0);
    ASSERT_EQ(::chmod((folder / "inner").c_str(), 0755), 0);
    // A sibling of the folder, such as row0.program, so the folder's own security doesn't bear on
    // the program.
    const fs::path program = folder.string() + ".program";
    std::ofstream(program) << "#!/bin/sh\n";
    if (!secure(folder, row) || !secure(program, row)) {
      if (errno == EOPNOTSUPP) {
        GTEST_SKIP() << "no POSIX ACLs here";
      }
      FAIL() << row.name << ": " << std::strerror(errno);
    }
    // Builds the same text as the loop under run, line by line; the two formats have to change
    // together.
    expected += std::string(row.name) + ": " + (row.folder ? "folder" : "-") + " " +
                (row.ancestor ? "ancestor" : "-") + " " + (row.folder ? "program" : "-") + "\n";
#if HOISTWARDEN_TEST_ROOTS
    // Asked outside run. A runtime_error counts as the refusal; any other exception would escape
    // and fail the test.
    const testing::NamedTestRoot named(folder.string());
    bool accepted = true;
    try {
      CurrentSystemRoots();
    } catch (const std::runtime_error&) {
      accepted = false;
    }
    EXPECT_EQ(accepted, row.rootOnly) << row.name << ": as a test root";
#endif
  }
  const std::string report = user.run([&]() -> std::string {
    std::string lines;
    const auto controlled = [](const fs::path& directory) {
      const OwnedHandle opened(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      return opened.valid() && AuditOwnerControlledChain(opened.get(), ::geteuid()).ownerControlled;
    };
    for (std::size_t index = 0; index < rows.size(); ++index) {
      // The paths are rebuilt from the index and must match the names used when the rows were
      // made.
      const fs::path folder = user.home() / ("row" + std::to_string(index));
      OwnedHandle program;
      const bool programAccepted =
          OpenOwnerControlledProgram(folder.string() + ".program", ::geteuid(), program) == 0;
      lines += std::string(rows[index].name) + ": " + (controlled(folder) ? "folder" : "-") + " " +
               (controlled(folder / "inner") ? "ancestor" : "-") + " " + (programAccepted ? "program" : "-") +
               "\n";
    }
    return lines;
  });
  EXPECT_EQ(report, expected);
}

}  // namespace
}  // namespace hoistwarden::platform
