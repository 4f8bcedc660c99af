/*
 * Exercises the copying of a signed installer into a protected directory, from the checks on the
 * request to the removal of the copy. The fixture stages a signed shell script, and its path,
 * digest, length, transaction and caller handle are the valid inputs that the refusal tests alter.
 * Refusals are compared by exact message, so a row shows which check stopped the call and not just
 * that one did. The copy's name depends on the transaction, so a copy left by one step affects the
 * next step that uses the same name.
 */
#include "trust/protected_inno_restage.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inno_restage_fixture.h"
#include "trust/windows_inno_restage_error.h"

// Handed to posix_spawn below, so the copy runs with the test's own environment.
extern char** environ;

namespace hoistwarden::trust {
namespace {

using testing::OutcomeOf;
using testing::ReadText;
using testing::WriteText;

constexpr std::string_view kRestageAccepted = "accepted";

class ProtectedInnoRestageTest : public testing::InnoRestageFixture {
 protected:
  void SetUp() override {
    InnoRestageFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the staging
    // below would still run.
    if (IsSkipped()) {
      return;
    }
    // The shebang line makes the signed file something the kernel can start, and exit 0 gives the
    // run test a known status.
    WriteText(scratch_.path() / "body", "#!/bin/sh\nexit 0\n");
    stageInstaller((scratch_.path() / "body").string());
  }

  // The returned owner decides how long the copy lives: a caller that drops the result removes the
  // file again unless it was preserved.
  ProtectedInnoRestageOwner restage() const {
    return RestageProtectedInnoInstaller(source(), parent(), transaction_, sha256_, length_, caller_.get());
  }
};

TEST_F(ProtectedInnoRestageTest, RequestIsRefusedBeforeAnyFileIsOpened) {
  struct Row {
    const char* name;
    std::string nonce;
    std::string sha256;
    std::int64_t length;
    int caller;
  };
  // A row spoils one field and keeps the others valid. The second nonce has 11d0 as its third
  // group where the fourth version digit would be 4, and substr(1) leaves 63 of the 64 hex digits.
  const std::vector<Row> rows{
      {"upper-case nonce", "0F8FAD5B-D9CB-469F-A165-70867728950E", sha256_, length_, caller_.get()},
      {"version-1 uuid", "0f8fad5b-d9cb-11d0-a165-70867728950e", sha256_, length_, caller_.get()},
      {"short digest", transaction_, sha256_.substr(1), length_, caller_.get()},
      {"no length", transaction_, sha256_, 0, caller_.get()},
      {"no caller", transaction_, sha256_, length_, -1},
  };
  // A missing source would fail its open with another message: the request is checked first.
  const std::string missing = (scratch_.path() / "stage/missing.exe").string();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(OutcomeOf([&] {
                RestageProtectedInnoInstaller(missing, parent(), row.nonce, row.sha256, row.length,
                                              row.caller);
              }),
              inno_restage_message::kInvalidRequest);
  }
  // A refused request must not leave even an empty file in the target directory.
  EXPECT_TRUE(std::filesystem::is_empty(parent()));
}

TEST_F(ProtectedInnoRestageTest, SourceMustBeTheSignedStagedInstaller) {
  WriteText(scratch_.path() / "stage/unsigned.exe", ReadText(scratch_.path() / "body"));
  struct Row {
    const char* name;
    std::string path;
    std::string sha256;
    std::int64_t length;
    std::string_view expected;
  };
  // The length and digest rows name the real source, so only the altered value can cause the
  // refusal. A source that cannot be opened has its own message, apart from one that opens but
  // does not match.
  const std::vector<Row> rows{
      {"unsigned", (scratch_.path() / "stage/unsigned.exe").string(), sha256_, length_,
       inno_restage_message::kSourceChanged},
      {"other length", source(), sha256_, length_ + 1, inno_restage_message::kSourceChanged},
      {"other digest", source(), std::string(64, '0'), length_, inno_restage_message::kSourceChanged},
      {"missing", (scratch_.path() / "stage/missing.exe").string(), sha256_, length_,
       inno_restage_message::kSourceUnavailable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(OutcomeOf([&] {
                RestageProtectedInnoInstaller(row.path, parent(), transaction_, row.sha256, row.length,
                                              caller_.get());
              }),
              row.expected);
    // Checked inside the loop so that a leftover file is charged to the row that made it. It would
    // also block the next row, which uses the same transaction and so the same name.
    EXPECT_TRUE(std::filesystem::is_empty(parent()));
  }
}

TEST_F(ProtectedInnoRestageTest, TargetParentMustBeADirectoryOnlyRootCanChange) {
  // The link leads to the valid parent, so the link itself is the only reason to refuse it.
  std::filesystem::create_directory_symlink(parent(), scratch_.path() / "linked");
  WriteText(scratch_.path() / "file", "x");
  // The mode is set in a separate step because the umask applies to directory creation: with umask
  // 022 the directory would start as 0755 and lack the group write bit this case needs.
  std::filesystem::create_directories(scratch_.path() / "shared");
  ::chmod((scratch_.path() / "shared").c_str(), 0775);
  struct Row {
    const char* name;
    std::string parent;
    std::string_view expected;
  };
  // A parent that exists but is of the wrong kind or mode gives one message, a parent that does
  // not exist another.
  const std::vector<Row> rows{
      {"symbolic link", (scratch_.path() / "linked").string(), inno_restage_message::kParentNotAuthoritative},
      {"file", (scratch_.path() / "file").string(), inno_restage_message::kParentNotAuthoritative},
      {"group-writable", (scratch_.path() / "shared").string(),
       inno_restage_message::kParentNotAuthoritative},
      {"missing", (scratch_.path() / "missing").string(), inno_restage_message::kParentUnavailable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(OutcomeOf([&] {
                RestageProtectedInnoInstaller(source(), row.parent, transaction_, sha256_, length_,
                                              caller_.get());
              }),
              row.expected);
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.path() / "shared"));
}

TEST_F(ProtectedInnoRestageTest, CopyIsTheRootOwnedSignedInstallerAndCanRunWhileHeld) {
  // The owner must stay in scope to the end of the test, since its destruction removes the file
  // that the checks below read and run.
  const ProtectedInnoRestageOwner copy = restage();
  EXPECT_EQ(copy->installerPath(), copyPath());
  EXPECT_EQ(copy->installerLeaf(), ".verna-lift-inno-" + transaction_ + ".exe");
  EXPECT_EQ(ReadText(copyPath()), ReadText(source()));
  struct stat status {};
  ASSERT_EQ(::stat(copyPath().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0U);
  EXPECT_EQ(status.st_gid, 0U);
  // The mask drops the file type but keeps the set-id and sticky bits, so equality with 0755 also
  // shows that none of those are set.
  EXPECT_EQ(status.st_mode & 07777, 0755U);
  EXPECT_EQ(OpenFixedExecutable(copyPath()).signerCertificateSha256, thumbprint_);

  // A file that any descriptor holds open for writing cannot be executed (ETXTBSY): the held copy runs.
  std::string program = copyPath();
  char* const arguments[] = {program.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ), 0);
  int waitStatus = 0;
  ASSERT_EQ(::waitpid(child, &waitStatus, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
  EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) << waitStatus;
}

TEST_F(ProtectedInnoRestageTest, ExistingCopyNameIsNeverOverwritten) {
  WriteText(copyPath(), "planted");
  // The name clash has to throw before an owner exists; an owner made for this path could delete
  // the planted file on release.
  EXPECT_EQ(OutcomeOf([&] { restage(); }), "NtCreateFile relative open failed");
  EXPECT_EQ(ReadText(copyPath()), "planted");
}

TEST_F(ProtectedInnoRestageTest, ReleaseRemovesTheCopyUnlessPreserved) {
  restage().reset();
  EXPECT_FALSE(std::filesystem::exists(copyPath())) << "released before preserve";

  ProtectedInnoRestageOwner preserved = restage();
  preserved->preserve();
  preserved.reset();
  EXPECT_TRUE(std::filesystem::exists(copyPath())) << "released after preserve";
  // Removed by hand because the preserved copy no longer has an owner, and the next restage needs
  // the same name to be free.
  std::filesystem::remove(copyPath());

  ProtectedInnoRestageOwner cleaned = restage();
  cleaned->cleanup();
  EXPECT_FALSE(std::filesystem::exists(copyPath()));
  // A second cleanup is accepted as having nothing to do, but preserve is refused because there is
  // no copy left to keep.
  EXPECT_EQ(OutcomeOf([&] { cleaned->cleanup(); }), kRestageAccepted);
  EXPECT_EQ(OutcomeOf([&] { cleaned->preserve(); }), inno_restage_message::kCannotPreserve);
}

TEST_F(ProtectedInnoRestageTest, RecoveredCleanupRemovesOnlyTheUnchangedCopy) {
  struct Row {
    const char* name;
    std::string path;
    std::string sha256;
    std::int64_t length;
  };
  const std::vector<Row> invalid{
      {"relative path", "apps/copy.exe", sha256_, length_},
      {"path not in normal form", parent() + "/../apps/copy.exe", sha256_, length_},
      {"short digest", copyPath(), sha256_.substr(1), length_},
      {"no length", copyPath(), sha256_, 0},
  };
  for (const Row& row : invalid) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(OutcomeOf([&] { CleanupRecoveredInnoRestage(row.path, row.sha256, row.length); }),
              inno_restage_message::kInvalidRecoveredCleanup);
  }

  EXPECT_EQ(OutcomeOf([&] { CleanupRecoveredInnoRestage(copyPath(), sha256_, length_); }), kRestageAccepted)
      << "a copy that is gone already";

  // Preserving and then releasing leaves a copy without an owner, the state that recovered cleanup
  // has to deal with.
  ProtectedInnoRestageOwner left = restage();
  left->preserve();
  left.reset();
  EXPECT_EQ(OutcomeOf([&] { CleanupRecoveredInnoRestage(copyPath(), std::string(64, '0'), length_); }),
            inno_restage_message::kRecoveredIdentityChanged);
  EXPECT_EQ(OutcomeOf([&] { CleanupRecoveredInnoRestage(copyPath(), sha256_, length_ + 1); }),
            inno_restage_message::kRecoveredIdentityChanged);
  const std::string original = ReadText(copyPath());
  // The two calls above alter the expected values; this one alters the file. One extra byte
  // changes both its length and its digest.
  WriteText(copyPath(), original + "x");
  EXPECT_EQ(OutcomeOf([&] { CleanupRecoveredInnoRestage(copyPath(), sha256_, length_); }),
            inno_restage_message::kRecoveredIdentityChanged);
  EXPECT_TRUE(std::filesystem::exists(copyPath()));

  // Putting the old bytes back is enough for the same call to succeed, which shows that the
  // refusals above did not damage or remove the copy.
  WriteText(copyPath(), original);
  EXPECT_EQ(OutcomeOf([&] { CleanupRecoveredInnoRestage(copyPath(), sha256_, length_); }), kRestageAccepted);
  EXPECT_FALSE(std::filesystem::exists(copyPath()));
}

}  // namespace
}  // namespace hoistwarden::trust
