/*
 * Checks how the helper executable is captured, matched and judged before it may run. Path rules
 * and trust rules are tested on hand-built values. The InstalledHelper fixture signs a real helper
 * under a test root; its tests capture an identity there and compare it with the file after links,
 * edits or swaps. Folder protection has a table of its own, whose rows vary owner, mode, ACL or
 * path. Tests that work on real folders need root and are skipped without it.
 */
#include "trust/retained_executable_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sha256_hasher.h"
#include "error_message.h"
#include "platform/access_acl.h"
#include "platform/executable_file_calls.h"
#include "platform/test_build_hooks.h"
#include "signing_world.h"
#include "test_build_hook_table.h"
#include "throwaway_user.h"
#include "trust/helper_trust.h"
#include "trust/protected_install_location.h"
#include "trust/trust_path.h"
#include "trust/windows_helper_trust_error.h"

namespace hoistwarden::trust {
namespace {

using testing::ErrorMessage;
using testing::kNoError;
using testing::ReadText;
using testing::SigningWorld;
using testing::WriteText;

TEST(TrustPath, ComparesExactlyAndContainsOnlyStrictlyBelowARoot) {
  EXPECT_EQ(NormalizeTrustPath("/opt/app///"), "/opt/app");
  EXPECT_EQ(NormalizeTrustPath("///"), "/");
  // Dot segments and letter case stay as written, so two spellings of one folder do not compare
  // equal.
  EXPECT_EQ(NormalizeTrustPath("/opt/./App/../x"), "/opt/./App/../x");
  struct Case {
    const char* path;
    const char* root;
    bool inside;
  };
  // A root may end in a slash or not, but the match has to stop at a separator: /opt/app2/x begins
  // with the text /opt/app and is still outside. A path equal to its root is not inside it, and
  // the root / does not contain /opt/x, although that path begins with it.
  for (const Case& c : std::vector<Case>{
           {"/opt/app/hoistwarden", "/opt/app", true},
           {"/opt/app/hoistwarden", "/opt/app/", true},
           {"/opt/app", "/opt/app", false},
           {"/opt/app2/x", "/opt/app", false},
           {"/opt/App/x", "/opt/app", false},
           {"/opt/x", "/", false},
           {"/opt", "/opt/app", false},
       }) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.root);
    EXPECT_EQ(IsStrictlyInsideRoot(c.path, c.root), c.inside);
  }
}

// A trusted identity of /opt/glowmere/hoistwarden under a matching privileged policy.
RetainedExecutableIdentity TrustedIdentity() {
  RetainedExecutableIdentity identity;
  identity.authenticodeTrusted = true;
  identity.signerName = "Brightfold Inc";
  identity.signerCertificateSha256 = std::string(64, 'c');
  identity.sha256 = std::string(64, 'a');
  // Strictly below /opt/glowmere, the second of the default roots in PolicyFor, so acceptance also
  // shows that the search goes on past the first root.
  identity.path = "/opt/glowmere/hoistwarden";
  identity.protectedLocation = true;
  return identity;
}

// By default the policy fits what TrustedIdentity returns, down to the digest of 64 times 'a'. The
// portable form ignores `publisher` and `roots`.
WindowsHelperPolicy PolicyFor(bool portable, const std::string& publisher = "Brightfold Inc",
                              std::vector<std::string> roots = {"/usr/lib/glowmere", "/opt/glowmere"}) {
  const std::string digest(64, 'a');
  if (portable) {
    return WindowsHelperPolicy({"p", "com.example.glowmere", "hoistwarden", "sha256", std::string(64, 'b'),
                                "sha256", digest, digest},
                               {}, {"sameUserWritable"}, {{"k", "ed25519", "AQ=="}},
                               {{"directoryReplace", "platformDirectory"}}, 1);
  }
  return WindowsHelperPolicy({"p", "com.example.glowmere", "hoistwarden", "authenticodePublisher",
                              "Brightfold Inc", "authenticodePublisher", publisher, digest},
                             std::move(roots), {"protectedApplication"}, {{"k", "ed25519", "AQ=="}},
                             {{"directoryReplace", "platformDirectory"}}, 1);
}

TEST(VerifyHelperTrust, RaisesTheFirstFailedRule) {
  struct Row {
    const char* name;
    std::function<void(RetainedExecutableIdentity&)> change;
    bool portable;
    bool elevation;
    std::string publisher;
    std::string expected;
  };
  const std::string publisher = "Brightfold Inc";
  // The root rows keep protectedLocation true, so kOutsideInstallRoots can only come from the
  // path: /opt/glowmere2/hoistwarden shares a text prefix with a root, and /opt/glowmere is the
  // root itself. A user-writable location is refused only in the row that asks for elevation.
  const std::vector<Row> rows = {
      {"trusted, privileged", [](auto&) {}, false, true, publisher, kNoError},
      {"unsigned", [](auto& id) { id.authenticodeTrusted = false; }, false, true, publisher,
       std::string(helper_trust_message::kUntrusted)},
      {"unsigned comes before the digest",
       [](auto& id) {
         // Signature and digest are both wrong here, so getting kUntrusted shows that the
         // signature is judged first.
         id.authenticodeTrusted = false;
         id.sha256 = std::string(64, 'e');
       },
       false, true, publisher, std::string(helper_trust_message::kUntrusted)},
      {"other digest", [](auto& id) { id.sha256 = std::string(64, 'e'); }, false, true, publisher,
       std::string(helper_trust_message::kDigestMismatch)},
      {"portable without elevation", [](auto&) {}, true, false, publisher, kNoError},
      {"portable with elevation", [](auto&) {}, true, true, publisher,
       std::string(helper_trust_message::kPortableElevation)},
      {"portable needs no publisher or location",
       [](auto& id) {
         id.signerName = "Someone Else";
         id.protectedLocation = false;
         id.path = "/home/user/app/hoistwarden";
       },
       true, false, publisher, kNoError},
      {"publisher not UTF-8", [](auto&) {}, false, true, "Brightfold \xC3",
       std::string(helper_trust_message::kInvalidPublisher)},
      {"publisher differing only in case", [](auto&) {}, false, true, "brightfold inc",
       std::string(helper_trust_message::kPublisherMismatch)},
      {"user-writable location with elevation", [](auto& id) { id.protectedLocation = false; }, false, true,
       publisher, std::string(helper_trust_message::kUserWritableLocation)},
      {"user-writable location without elevation", [](auto& id) { id.protectedLocation = false; }, false,
       false, publisher, kNoError},
      {"outside the install roots", [](auto& id) { id.path = "/opt/glowmere2/hoistwarden"; }, false, true,
       publisher, std::string(helper_trust_message::kOutsideInstallRoots)},
      {"equal to an install root", [](auto& id) { id.path = "/opt/glowmere"; }, false, true, publisher,
       std::string(helper_trust_message::kOutsideInstallRoots)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RetainedExecutableIdentity identity = TrustedIdentity();
    row.change(identity);
    const WindowsHelperPolicy policy = PolicyFor(row.portable, row.publisher);
    EXPECT_EQ(
        ErrorMessage<WindowsHelperTrustError>([&] { VerifyHelperTrust(identity, policy, row.elevation); }),
        row.expected);
  }
}

// The SHA-256 of every byte of the file at `path`, 64 lower-case hex digits.
std::string WholeFileSha256(const std::string& path) {
  return core::Sha256Hex<std::runtime_error>(ReadText(path), core::Sha256FailureMessages::Uniform("sha256"));
}

// The world with a signed helper at <test root>/opt/glowmere/hoistwarden, every folder root 0755.
class InstalledHelper : public ::testing::Test {
 protected:
  // The order matters: the world's keys must be ready before sign can run, and both the folder and
  // the unsigned body must exist before the helper is written from them.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    folder_ = world_.systemRoot() / "opt/glowmere";
    // create_directories takes its modes from the umask, so the two chmod calls below set 0755
    // outright; a folder writable by others would change the location verdict.
    std::filesystem::create_directories(folder_);
    ::chmod((world_.systemRoot() / "opt").c_str(), 0755);
    ::chmod(folder_.c_str(), 0755);
    body_ = (world_.systemRoot() / "helper.body").string();
    WriteText(body_, "a helper of " + std::to_string(::getpid()) + "\n");
    helper_ = (folder_ / "hoistwarden").string();
    ASSERT_TRUE(world_.sign(body_, helper_));
  }

  WindowsHelperPolicy policyWith(const std::string& publisher, const std::string& digest) const {
    return WindowsHelperPolicy({"p", "com.example.glowmere", "hoistwarden", "authenticodePublisher",
                                publisher, "authenticodePublisher", publisher, digest},
                               {folder_.string()}, {"protectedApplication"}, {{"k", "ed25519", "AQ=="}},
                               {{"directoryReplace", "platformDirectory"}}, 1);
  }

  // Names the test root in the environment for as long as it lives, so it must outlive the calls
  // that open or judge the helper.
  SigningWorld world_;
  std::filesystem::path folder_;
  std::string body_;
  std::string helper_;
};

TEST_F(InstalledHelper, ASignedHelperInAProtectedFolderIsTrustedWithElevation) {
  const RetainedExecutableIdentity identity = OpenFixedExecutable(helper_);
  EXPECT_TRUE(identity.authenticodeTrusted);
  EXPECT_EQ(identity.signerName, testing::kPublisher);
  EXPECT_EQ(identity.signerCertificateSha256.size(), 64U);
  EXPECT_EQ(identity.path, helper_);
  // The digest taken with the signature check covers the signature block too.
  EXPECT_EQ(identity.sha256, WholeFileSha256(helper_));
  // Root may write everything; the location is judged by who owns it.
  EXPECT_TRUE(identity.protectedLocation);
  EXPECT_NE(identity.volumeSerialNumber, 0U);
  EXPECT_EQ(ErrorMessage<WindowsHelperTrustError>(
                [&] { VerifyHelperTrust(identity, policyWith(testing::kPublisher, identity.sha256), true); }),
            kNoError);
  // Same identity and digest; the publisher differs from the signer only in letter case, and that
  // is enough to refuse.
  EXPECT_EQ(ErrorMessage<WindowsHelperTrustError>([&] {
              VerifyHelperTrust(identity, policyWith("glowmere publisher", identity.sha256), true);
            }),
            helper_trust_message::kPublisherMismatch);
  EXPECT_TRUE(ExecutableIdentityMatchesPath(helper_, identity));
  EXPECT_FALSE(ExecutableIdentityMatchesPath(helper_ + "/", identity));
}

TEST_F(InstalledHelper, AnUnsignedHelperIsCapturedUntrustedAndRefused) {
  std::filesystem::copy_file(body_, folder_ / "unsigned");
  // Capture does not throw when the signature is lacking: it returns an identity with empty signer
  // fields and a real digest. Refusal is left to VerifyHelperTrust, which refuses although the
  // policy holds this very digest.
  const RetainedExecutableIdentity identity = OpenFixedExecutable((folder_ / "unsigned").string());
  EXPECT_FALSE(identity.authenticodeTrusted);
  EXPECT_EQ(identity.signerName, "");
  EXPECT_EQ(identity.signerCertificateSha256, "");
  EXPECT_EQ(identity.sha256, WholeFileSha256((folder_ / "unsigned").string()));
  EXPECT_EQ(ErrorMessage<WindowsHelperTrustError>(
                [&] { VerifyHelperTrust(identity, policyWith(testing::kPublisher, identity.sha256), true); }),
            helper_trust_message::kUntrusted);
}

TEST_F(InstalledHelper, LinksAndInvalidHandlesAreRefused) {
  const std::filesystem::path linkedFolder = world_.systemRoot() / "linked";
  std::filesystem::create_directory_symlink(folder_, linkedFolder);
  // A linked folder is not even opened through: root never follows a link someone else planted.
  EXPECT_EQ(ErrorMessage<WindowsHelperTrustError>(
                [&] { OpenFixedExecutable((linkedFolder / "hoistwarden").string()); }),
            helper_trust_message::kCannotOpen);
  // A descriptor opened through the link is still refused by its final path.
  platform::OwnedHandle throughLink(::open((linkedFolder / "hoistwarden").c_str(), O_RDONLY | O_CLOEXEC));
  // A plain open follows the folder link, so this descriptor is valid and refers to the real
  // helper. The capture has to notice that the file's final path lies under opt/glowmere and not
  // under linked.
  ASSERT_TRUE(throughLink.valid());
  EXPECT_EQ(ErrorMessage<WindowsHelperTrustError>([&] {
              CaptureExecutableIdentity(throughLink.get(), (linkedFolder / "hoistwarden").string());
            }),
            helper_trust_message::kPathMismatch);
  std::filesystem::create_symlink(helper_, folder_ / "link");
  EXPECT_EQ(ErrorMessage<WindowsHelperTrustError>([&] { OpenFixedExecutable((folder_ / "link").string()); }),
            helper_trust_message::kCannotOpen);
  EXPECT_EQ(
      ErrorMessage<WindowsHelperTrustError>([&] { OpenFixedExecutable((folder_ / "missing").string()); }),
      helper_trust_message::kCannotOpen);
  // Neither a FIFO (which would block a plain open) nor a folder is an executable to measure.
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(ErrorMessage<WindowsHelperTrustError>([&] { OpenFixedExecutable((folder_ / "fifo").string()); }),
            helper_trust_message::kCannotOpen);
  EXPECT_EQ(ErrorMessage<WindowsHelperTrustError>([&] { OpenFixedExecutable(folder_.string()); }),
            helper_trust_message::kCannotOpen);
  // A bad descriptor raises an error in the capture, but the match below answers false instead of
  // throwing.
  EXPECT_EQ(ErrorMessage<WindowsHelperTrustError>([&] { CaptureExecutableIdentity(-1, helper_); }),
            helper_trust_message::kInvalidHandle);
  EXPECT_FALSE(ExecutableIdentityMatchesHandle(-1, OpenFixedExecutable(helper_)));
}

TEST_F(InstalledHelper, AChangedFileNoLongerMatches) {
  const RetainedExecutableIdentity identity = OpenFixedExecutable(helper_);
  // Same file, same name, other content.
  std::string bytes = ReadText(helper_);
  // Flips the lowest bit of the first byte, for example 0x61 to 0x60, so the length stays the
  // same; the same XOR later turns it back. WriteText truncates and refills the existing file, so
  // its inode does not change either.
  bytes[0] = static_cast<char>(bytes[0] ^ 1);
  WriteText(helper_, bytes);
  EXPECT_FALSE(ExecutableIdentityMatchesPath(helper_, identity));
  // Same content under the same name, but another file.
  bytes[0] = static_cast<char>(bytes[0] ^ 1);
  // Removing first makes WriteText create a new file instead of refilling the old one. The bytes
  // are again those captured, so equal content alone does not make a match.
  std::filesystem::remove(helper_);
  WriteText(helper_, bytes);
  EXPECT_FALSE(ExecutableIdentityMatchesPath(helper_, identity));
  // A new capture of the same path matches, so the refusals above come from the stale identity and
  // not from the file.
  EXPECT_TRUE(ExecutableIdentityMatchesPath(helper_, OpenFixedExecutable(helper_)));
}

#if HOISTWARDEN_TEST_ROOTS

TEST_F(InstalledHelper, AHelperReplacedBetweenTheTwoOpensIsRefused) {
  // The replacement is an intact signed helper too: only the second open can tell.
  const std::string replacement = (folder_ / "replacement").string();
  WriteText(body_, "another helper\n");
  ASSERT_TRUE(world_.sign(body_, replacement));
  // The rename puts the replacement over the helper in one step, so the second open finds a
  // complete signed file rather than a missing one.
  testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenFixedExecutableOpens,
                            [&](const std::string& path) { std::filesystem::rename(replacement, path); });
  const std::string refusal = ErrorMessage<WindowsHelperTrustError>([&] { OpenFixedExecutable(helper_); });
  // Cleared before the checks below. The hook refers to the local `replacement`, which ends with
  // this test, and it would run again in the last open here, when there is nothing left to rename.
  testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenFixedExecutableOpens, {});
  EXPECT_EQ(refusal, helper_trust_message::kReplaced);
  // The source name is gone, which proves that the hook ran.
  EXPECT_FALSE(std::filesystem::exists(replacement));
  // Opened without a swap, the replacement passes the signature check, so the refusal was due to
  // the change between the opens.
  EXPECT_TRUE(OpenFixedExecutable(helper_).authenticodeTrusted);
}

#endif

// An access ACL on the folder that lets another user read it, or write it too.
bool AddAccessAcl(const std::filesystem::path& folder, bool write) {
  const platform::OwnedHandle opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // 5 is read and execute, 7 adds write. The same value goes into the entry for id 1234 and into
  // the mask entry 0x10, because the mask caps what a named user gets: a mask of 5 would cancel
  // the write bit of a 7.
  const std::uint16_t access = write ? 7 : 5;
  return opened.valid() && testing::SetAccessAcl(opened.get(), {{0x01, 7, testing::kNoAclId},
                                                                {0x02, access, 1234},
                                                                {0x04, 5, testing::kNoAclId},
                                                                {0x10, access, testing::kNoAclId},
                                                                {0x20, 5, testing::kNoAclId}});
}

// Each row puts the folders into one state and asks for the verdict on a path. No helper file is
// created, so the answer rests on the folders above the name.
TEST(ProtectedInstallLocation, OnlyFoldersThatNobodyButRootCanChangeBelowAProtectedRoot) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootMessage;
  }
  const SigningWorld world;
  const testing::ThrowawayUser user;
  const std::filesystem::path opt = world.systemRoot() / "opt";
  const std::filesystem::path folder = opt / "glowmere";
  struct Row {
    const char* name;
    std::function<bool()> change;
    std::string path;
    bool protectedLocation;
  };
  const std::string helper = (folder / "hoistwarden").string();
  // What counts is whether someone other than root can change the folder. Mode 0775 passes with
  // group 0 but fails with group 4242. On the ancestor, 01777 passes, because the sticky bit keeps
  // other users from renaming or removing a root-owned folder inside it. The last rows leave the
  // modes alone and vary only the path.
  const std::vector<Row> rows = {
      {"root 0755", [] { return true; }, helper, true},
      {"group-writable, group 0", [&] { return ::chmod(folder.c_str(), 0775) == 0; }, helper, true},
      {"group-writable, another group",
       [&] { return ::chmod(folder.c_str(), 0775) == 0 && ::chown(folder.c_str(), 0, 4242) == 0; }, helper,
       false},
      {"writable by others", [&] { return ::chmod(folder.c_str(), 0757) == 0; }, helper, false},
      {"an access ACL that lets another user read", [&] { return AddAccessAcl(folder, false); }, helper,
       true},
      {"an access ACL that lets another user write", [&] { return AddAccessAcl(folder, true); }, helper,
       false},
      {"owned by a throwaway user",
       [&] { return user.made() && ::chown(folder.c_str(), user.uid(), user.gid()) == 0; }, helper, false},
      {"ancestor owned by a throwaway user",
       [&] { return user.made() && ::chown(opt.c_str(), user.uid(), user.gid()) == 0; }, helper, false},
      {"sticky ancestor writable by others", [&] { return ::chmod(opt.c_str(), 01777) == 0; }, helper, true},
      {"sticky ancestor over a user's folder",
       [&] {
         // The sticky bit guards an entry against users who do not own it. Here the user owns the
         // folder, so the verdict turns to false.
         return user.made() && ::chmod(opt.c_str(), 01777) == 0 &&
                ::chown(folder.c_str(), user.uid(), user.gid()) == 0;
       },
       helper, false},
      {"directly in the protected root", [] { return true; }, (opt / "hoistwarden").string(), true},
      {"the protected root itself", [] { return true; }, opt.string(), false},
      {"outside the roots", [] { return true; }, (world.systemRoot() / "srv/glowmere/hoistwarden").string(),
       false},
      {"the machine's own /opt outside the test root", [] { return true; }, "/opt/hoistwarden", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // srv/glowmere is made as well, so the row outside the roots is refused for its place and not
    // for a missing folder.
    for (const std::filesystem::path& made : {folder, world.systemRoot() / "srv/glowmere"}) {
      std::filesystem::create_directories(made);
    }
    // Undoes the previous row. The ACL goes first: while one is present, the group bits given to
    // chmod set its mask instead of the owning group's rights.
    for (const std::filesystem::path& reset : {opt, folder}) {
      ::removexattr(reset.c_str(), "system.posix_acl_access");
      ::chown(reset.c_str(), 0, 0);
      ::chmod(reset.c_str(), 0755);
    }
    const bool changed = row.change();
    if (!changed && !user.made()) {
      continue;  // a row of the throwaway user; skipped below
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(IsProtectedInstallLocation(row.path), row.protectedLocation);
  }
  // Reported only after the loop, so the rows that do without the user are checked even where none
  // can be made.
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
}

}  // namespace
}  // namespace hoistwarden::trust
