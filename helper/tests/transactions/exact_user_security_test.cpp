/*
 * Pins down an access descriptor that grants full access to one user and LocalSystem and to nobody
 * else. The first tests work on descriptor text and entry lists alone: building SDDL, verifying
 * entries and auditing a parsed descriptor. The fixture tests then create real files and
 * directories as root for a throwaway account, audit them through their open handles and compare
 * the mode and owner the kernel reports. The last test repeats creation from inside the user's own
 * process, where no root rights help.
 */
#include "transactions/exact_user_security.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "pinned_scratch_directory.h"
#include "platform/access_acl.h"
#include "platform/sddl.h"
#include "portable_storage_test_support.h"
#include "throwaway_user.h"
#include "transactions/windows_portable_user_storage_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::OpenAccess;
using testing::ExpectStorageError;

// A domain-style SID. It serves the text-only tests as a valid user, and the creation tests as one
// that maps to no local account.
constexpr const char* kUser = "S-1-5-21-1-2-3-4";
// The descriptors below write this SID by its SDDL alias, SY.
constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kAdministrators = "S-1-5-32-544";
constexpr std::uint8_t kDirectoryFlags = kExactUserDirectoryFlags;

TEST(ExactUserSddlTest, BuildsTheDescriptorOfTheUserForFilesAndDirectories) {
  // D:P marks the DACL as protected, so entries of the parent folder do not flow in. A file's
  // entries carry no inheritance flags, while a directory's carry OICI so that new children
  // receive them.
  EXPECT_EQ(BuildExactUserSddl(kUser, false),
            "O:S-1-5-21-1-2-3-4G:S-1-5-21-1-2-3-4D:P(A;;FA;;;S-1-5-21-1-2-3-4)(A;;FA;;;SY)");
  EXPECT_EQ(BuildExactUserSddl(kUser, true),
            "O:S-1-5-21-1-2-3-4G:S-1-5-21-1-2-3-4D:P(A;OICI;FA;;;S-1-5-21-1-2-3-4)(A;OICI;FA;;;SY)");
  // An unfinished SID and plain words must fail in the builder and in the parser with the same
  // message, so callers need to handle only one.
  for (const char* invalid : {"", "S-1-5-", "user"}) {
    SCOPED_TRACE(invalid);
    ExpectStorageError([&] { BuildExactUserSddl(invalid, true); }, portable_storage_message::kSidInvalid);
    ExpectStorageError([&] { SidFromString(invalid); }, portable_storage_message::kSidInvalid);
  }
  // Aliases are accepted as well as numeric SIDs; a later test relies on this to pass "SY" as the
  // user.
  EXPECT_EQ(SidFromString("SY"), platform::LocalSystemSid());
}

// Starts from one accepted form and departs from it in a single respect per row, so the expected
// message shows which check caught the change.
TEST(VerifyExactUserAcesTest, AcceptsOnlyTheUserAndLocalSystemWithFullAccess) {
  const AceEntry user{kUser, kExactUserMask, kDirectoryFlags, true};
  const AceEntry system{kSystem, kExactUserMask, kDirectoryFlags, true};
  const AceEntry administrators{kAdministrators, kExactUserMask, kDirectoryFlags, true};
  struct Row {
    const char* name;
    const char* owner;
    const char* group;
    bool daclProtected;
    // The mask the caller asks for, separate from the mask inside each entry.
    std::uint32_t mask;
    std::vector<AceEntry> entries;
    std::string_view detail;  // empty: accepted
  };
  // Header problems and a wrong number of entries share one message; a bad type, mask or flags has
  // another, and duplicates and foreign principals have their own. In the flag rows, 0x13 is
  // object and container inherit (0x3) plus the inherited bit 0x10, and 1 is object inherit alone.
  const Row rows[] = {
      {"exact form", kUser, kUser, true, kExactUserMask, {user, system}, {}},
      {"either order", kUser, kUser, true, kExactUserMask, {system, user}, {}},
      {"not protected",
       kUser,
       kUser,
       false,
       kExactUserMask,
       {user, system},
       portable_storage_message::kOwnerGroupOrProtectionChanged},
      {"expected mask 0",
       kUser,
       kUser,
       true,
       0,
       {user, system},
       portable_storage_message::kOwnerGroupOrProtectionChanged},
      {"owner Administrators",
       kAdministrators,
       kUser,
       true,
       kExactUserMask,
       {user, system},
       portable_storage_message::kOwnerGroupOrProtectionChanged},
      {"another group",
       kUser,
       kSystem,
       true,
       kExactUserMask,
       {user, system},
       portable_storage_message::kOwnerGroupOrProtectionChanged},
      {"third entry",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {user, system, administrators},
       portable_storage_message::kOwnerGroupOrProtectionChanged},
      {"one entry",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {user},
       portable_storage_message::kOwnerGroupOrProtectionChanged},
      {"deny entry",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {user, {kSystem, kExactUserMask, kDirectoryFlags, false}},
       portable_storage_message::kMaskOrFlagsChanged},
      {"less access",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {{kUser, 0x120089, kDirectoryFlags, true}, system},
       portable_storage_message::kMaskOrFlagsChanged},
      {"inherited entry",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {user, {kSystem, kExactUserMask, 0x13, true}},
       portable_storage_message::kMaskOrFlagsChanged},
      {"missing inheritance",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {user, {kSystem, kExactUserMask, 1, true}},
       portable_storage_message::kMaskOrFlagsChanged},
      {"user twice",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {user, user},
       portable_storage_message::kUserAceDuplicated},
      {"another principal",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {user, administrators},
       portable_storage_message::kGrantsAnotherPrincipal},
      {"LocalSystem twice",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {system, system},
       portable_storage_message::kSystemAceDuplicated},
      {"malformed entry SID",
       kUser,
       kUser,
       true,
       kExactUserMask,
       {user, {"S-1-", kExactUserMask, 3, true}},
       portable_storage_message::kSidInvalid},
      {"malformed owner SID",
       "",
       kUser,
       true,
       kExactUserMask,
       {user, system},
       portable_storage_message::kSidInvalid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Kept as a lambda so that accepted and refused rows go through the identical call.
    const auto verify = [&] {
      VerifyExactUserAces(kUser, row.owner, row.group, row.daclProtected, row.mask, kDirectoryFlags,
                          row.entries);
    };
    if (row.detail.empty()) {
      EXPECT_NO_THROW(verify());
    } else {
      ExpectStorageError(verify, row.detail);
    }
  }
}

TEST(AuditExactUserDescriptorTest, RequiresEveryPartAndAValidUser) {
  const platform::Sid user = SidFromString("S-1-22-1-1000");
  // The dereference relies on the builder's output being parseable SDDL. This is the file form,
  // without inheritance flags.
  const platform::SecurityDescriptor exact = *platform::ParseSddl(BuildExactUserSddl("S-1-22-1-1000", false));
  EXPECT_NO_THROW(AuditExactUserDescriptor(exact, user, false));
  // The same descriptor fails as a directory, because its entries lack the inheritance flags a
  // directory must have.
  ExpectStorageError([&] { AuditExactUserDescriptor(exact, user, true); },
                     portable_storage_message::kMaskOrFlagsChanged);
  // A binary SID that cannot be turned into text is reported as a conversion failure, distinct
  // from kSidInvalid for malformed text.
  ExpectStorageError(
      [&] {
        AuditExactUserDescriptor(exact, platform::Sid{1, 9}, false);
      },
      portable_storage_message::kSidConversionFailed);
  // Leaves out the owner, the group and the DACL in turn. A missing part counts as a failed
  // readback, not as a changed value.
  for (const char* partial : {"G:S-1-22-1-1000D:P", "O:S-1-22-1-1000D:P", "O:S-1-22-1-1000G:S-1-22-1-1000"}) {
    SCOPED_TRACE(partial);
    ExpectStorageError([&] { AuditExactUserDescriptor(*platform::ParseSddl(partial), user, false); },
                       portable_storage_message::kReadbackFailed);
  }
}

// Creation below a scratch directory, run as root for a throwaway user.
class AtomicCreationTest : public testing::PinnedScratchDirectory {
 protected:
  // The skip comes before the umask is touched, so a run without the account has nothing to
  // narrow.
  void SetUp() override {
    if (!account_.made()) {
      GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
    }
    // Narrows every mode the kernel applies at creation; the exact mode must still come out.
    previousUmask_ = ::umask(0277);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a skip in SetUp, when previousUmask_ still holds its
    // initial 0. The check keeps a run without root from installing that 0 as the process umask.
    if (::geteuid() == 0) {
      ::umask(previousUmask_);
    }
  }

  // Uses lstat, so a symbolic link at the path would be reported as itself. A failed call only
  // records a test failure and returns a zeroed status.
  struct stat statOf(std::string_view relative) const {
    struct stat status {};
    EXPECT_EQ(::lstat(pathOf(relative).c_str(), &status), 0);
    return status;
  }

  // Declaration order matters from here: members are initialised top to bottom, the text needs the
  // account's uid, and the SID needs the text.
  const testing::ThrowawayUser account_;
  // A uid maps straight to the last part, so uid 1001 gives S-1-22-1-1001.
  const std::string userText_ = "S-1-22-1-" + std::to_string(account_.uid());
  const platform::Sid user_ = SidFromString(userText_);
  mode_t previousUmask_ = 0;
};

TEST_F(AtomicCreationTest, CreatesPrivateObjectsOwnedByTheUserAndItsPrimaryGroup) {
  // The directory has to come first, since the file is created below it.
  const platform::FileHandle directory = MakeAtomicDirectorySecurity(root_, "records", {}, user_, userText_);
  const platform::FileHandle file =
      MakeAtomicFileSecurity(root_, "records/entry.json", {.access = OpenAccess::write}, user_, userText_);
  ASSERT_TRUE(directory.valid());
  ASSERT_TRUE(file.valid());
  // The modes include the type bits, so the comparison covers the whole st_mode and would also
  // notice a stray setuid or sticky bit.
  const struct Expected {
    const char* path;
    mode_t mode;
  } expected[] = {{"records", S_IFDIR | 0700}, {"records/entry.json", S_IFREG | 0600}};
  for (const Expected& row : expected) {
    SCOPED_TRACE(row.path);
    const struct stat status = statOf(row.path);
    // Under the fixture's umask 0277 a plain creation would turn 0700 into 0500 and 0600 into
    // 0400. Equality therefore shows that the umask did not decide the final mode.
    EXPECT_EQ(status.st_mode, row.mode);
    EXPECT_EQ(status.st_uid, account_.uid());
    EXPECT_EQ(status.st_gid, account_.gid());
  }
  EXPECT_NO_THROW(AuditExactUserSecurity(directory, user_, true));
  EXPECT_NO_THROW(AuditExactUserSecurity(file, user_, false));
  // The audit must be told the right kind of object: a directory's inheritance flags do not match
  // what a file should have.
  ExpectStorageError([&] { AuditExactUserSecurity(directory, user_, false); },
                     portable_storage_message::kMaskOrFlagsChanged);
  // Another user's SID fails on the owner before the entries are reported.
  ExpectStorageError([&] { AuditExactUserSecurity(file, SidFromString("S-1-22-1-1000"), false); },
                     portable_storage_message::kOwnerGroupOrProtectionChanged);
}

TEST_F(AtomicCreationTest, AuditRefusesWhatWasWidenedAfterCreation) {
  const platform::FileHandle directory = MakeAtomicDirectorySecurity(root_, "open", {}, user_, userText_);
  // Adds group access through the open handle. The audit reads the current state, so a change made
  // after creation is still seen.
  ASSERT_EQ(::fchmod(directory.descriptor(), 0770), 0);
  ExpectStorageError([&] { AuditExactUserSecurity(directory, user_, true); },
                     portable_storage_message::kOwnerGroupOrProtectionChanged);

  const platform::FileHandle file = MakeAtomicFileSecurity(root_, "acl", {}, user_, userText_);
  // Without ACL support only this second half is skipped; the mode check above has already run.
  if (!testing::AddAccessAclForAnotherUser(file.descriptor())) {
    GTEST_SKIP() << "no POSIX ACLs here";
  }
  ExpectStorageError([&] { AuditExactUserSecurity(file, user_, false); },
                     portable_storage_message::kOwnerGroupOrProtectionChanged);
}

TEST_F(AtomicCreationTest, RefusesUsersThatCannotOwnTheObject) {
  // Files and directories report an unusable user SID with separate messages, so both creators are
  // exercised.
  ExpectStorageError([&] { MakeAtomicDirectorySecurity(root_, "a", {}, platform::Sid{}, userText_); },
                     portable_storage_message::kDirectoryUserInvalid);
  ExpectStorageError(
      [&] {
        MakeAtomicFileSecurity(root_, "a", {}, platform::Sid{1, 1, 0}, userText_);
      },
      portable_storage_message::kFileUserInvalid);
  ExpectStorageError([&] { MakeAtomicDirectorySecurity(root_, "a", {}, user_, ""); },
                     portable_storage_message::kSidInvalid);
  // A domain user has no account here.
  const platform::Sid domainUser = SidFromString(kUser);
  // The SID is well formed, so the failure comes at a later step than SID validation: it cannot be
  // applied to a local object.
  ExpectStorageError([&] { MakeAtomicDirectorySecurity(root_, "a", {}, domainUser, kUser); },
                     portable_storage_message::kDirectorySecurityFailed);
  ExpectStorageError([&] { MakeAtomicFileSecurity(root_, "a", {}, domainUser, kUser); },
                     portable_storage_message::kFileSecurityFailed);
  // Every attempt above used the name "a", so this one check shows that none of the refusals left
  // an object behind.
  EXPECT_FALSE(std::filesystem::exists(pathOf("a")));
}

TEST_F(AtomicCreationTest, AFailedAuditLeavesTheCreatedObject) {
  // The text builds the descriptor, the SID audits it: two different users fail the audit.
  ExpectStorageError(
      [&] { MakeAtomicFileSecurity(root_, "mismatch", {}, SidFromString("S-1-22-1-1000"), userText_); },
      portable_storage_message::kOwnerGroupOrProtectionChanged);
  // The audit runs after creation and does not undo it. A caller that gets this error must expect
  // the object to exist, owned by the user named in the text.
  EXPECT_EQ(statOf("mismatch").st_uid, account_.uid());

  // LocalSystem as the user names the same SID in both entries.
  ExpectStorageError(
      [&] { MakeAtomicDirectorySecurity(root_, "system", {}, platform::LocalSystemSid(), "SY"); },
      portable_storage_message::kUserAceDuplicated);
  // The directory was created with its private mode before the audit counted the user twice.
  EXPECT_EQ(statOf("system").st_mode, S_IFDIR | 0700u);
}

TEST_F(AtomicCreationTest, NeverReplacesAnExistingName) {
  writeFile("taken", "kept");
  // A name clash surfaces as a journal error carrying EEXIST, not as a storage error, so callers
  // must be ready for both kinds.
  testing::ExpectJournalError(
      [&] { MakeAtomicFileSecurity(root_, "taken", {}, user_, userText_); },
      {journal_message::kRelativeOpenFailed, WindowsTransactionJournalErrorKind::ioFailure, EEXIST});
  // The existing object is a file, yet creating a directory over it fails in the same way.
  testing::ExpectJournalError(
      [&] { MakeAtomicDirectorySecurity(root_, "taken", {}, user_, userText_); },
      {journal_message::kRelativeOpenFailed, WindowsTransactionJournalErrorKind::ioFailure, EEXIST});
  EXPECT_EQ(readFile("taken"), "kept");
  // The owner is still root, so the refused calls did not hand the existing file to the user
  // either.
  EXPECT_EQ(statOf("taken").st_uid, 0u);
}

TEST(AtomicCreationAsUserTest, TheUserCreatesItsOwnPrivateObjects) {
  const testing::ThrowawayUser account;
  if (!account.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  // The callback runs as the account and hands back only text, so object state is checked
  // afterwards from the test's side. Its umask of 0 removes nothing, so the private modes must
  // come from the creation itself.
  const std::string report = account.run([&]() -> std::string {
    ::umask(0);
    const platform::FileHandle parent(
        platform::OwnedHandle(::open(account.home().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    // Derives the SID from the effective uid, so the process creates objects for itself and needs
    // no right to give them away.
    const std::string text = *platform::SidToText(platform::SidOfUser(::geteuid()));
    const platform::FileHandle directory =
        MakeAtomicDirectorySecurity(parent, "own", {}, SidFromString(text), text);
    MakeAtomicFileSecurity(directory, "file", {}, SidFromString(text), text);
    return "created";
  });
  // The text is returned only if neither creation threw, and each creation includes its audit.
  EXPECT_EQ(report, "created");
  struct stat status {};
  ASSERT_EQ(::stat((account.home() / "own" / "file").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode, S_IFREG | 0600u);
  EXPECT_EQ(status.st_uid, account.uid());
}

}  // namespace
}  // namespace hoistwarden::transactions
