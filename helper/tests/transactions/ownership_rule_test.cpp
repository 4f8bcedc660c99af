// The ownership rule as the transaction, the recovery and the restage enforce it: renames and deletions act
// by (parent, name), which is safe only while nobody but root and the trusted owner can change the parent and
// every directory above it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "crash_injector.h"
#include "directory_transaction_site.h"
#include "fakes/scripted_renamer.h"
#include "platform/test_seam.h"
#include "recording_event_sink.h"
#include "restage_test_support.h"
#include "throwaway_user.h"
#include "transactions/archive_restage.h"
#include "transactions/windows_file_transaction_error.h"
#include "zip_fixture.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryTransactionSite;
using testing::FailureOf;

// An install root below a folder that the throwaway user's group may write: root owns every folder,
// but a member of that group could rename what the helper checked.
class GroupWritableAncestorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!user_.made()) {
      GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
    }
    fs::create_directory(shared_);
    ASSERT_EQ(::chmod(scratch_.path().c_str(), 0755), 0);
    site_.emplace(shared_);
  }

  void shareWithTheGroup() const {
    ASSERT_EQ(::chown(shared_.c_str(), 0, user_.gid()), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), 0775), 0);
  }

  testing::ThrowawayUser user_;
  testing::ScratchDirectory scratch_;
  fs::path shared_ = scratch_.path() / "shared";
  std::optional<DirectoryTransactionSite> site_;
};

TEST_F(GroupWritableAncestorTest, TheTransactionIsRefusedBeforeItChangesAnything) {
  shareWithTheGroup();
  const std::set<std::string> before = site_->entries();
  testing::RecordingEventSink sink;
  EXPECT_EQ(FailureOf([&] { site_->makeTransaction(); }),
            file_transaction_message::kParentNotOwnerControlled);
  ASSERT_EQ(sink.events.size(), 1U);
  EXPECT_EQ(sink.events.front().id, 1030U);
  EXPECT_EQ(site_->entries(), before);
}

TEST_F(GroupWritableAncestorTest, AFolderOpenedToTheGroupAfterPinningStopsPrepareAndCommit) {
  auto transaction = site_->makeTransaction();
  shareWithTheGroup();
  EXPECT_EQ(FailureOf([&] { transaction->prepare(); }), file_transaction_message::kParentNotOwnerControlled);
  EXPECT_EQ(site_->entries(), (std::set<std::string>{"app", "app.stage"}));

  ASSERT_EQ(::chmod(shared_.c_str(), 0755), 0);
  transaction->prepare();
  transaction->acceptCommit();
  shareWithTheGroup();
  EXPECT_EQ(FailureOf([&] { transaction->commit(); }), file_transaction_message::kParentNotOwnerControlled);
  EXPECT_TRUE(fs::exists(site_->pathOf(site_->names().preparedName))) << "nothing moved";
  EXPECT_TRUE(fs::exists(site_->targetPath()));
}

TEST_F(GroupWritableAncestorTest, RecoveryLeavesTheTransactionForAPerson) {
  {
    testing::CrashingInjector injector(TransactionCheckpoint::afterBackupMove, 1);
    const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(injector);
    auto transaction = site_->makeTransaction();
    transaction->prepare();
    transaction->acceptCommit();
    EXPECT_THROW(transaction->commit(), testing::InjectedCrash);
  }
  const std::set<std::string> stopped = site_->entries();
  shareWithTheGroup();
  testing::FixedLiveness dead(false);
  EXPECT_EQ(site_->makeRecovery(dead, false).recover(), DirectoryRecoveryOutcome::manualActionRequired);
  EXPECT_EQ(site_->entries(), stopped);
  ASSERT_EQ(::chmod(shared_.c_str(), 0755), 0);
  EXPECT_EQ(site_->makeRecovery(dead, false).recover(), DirectoryRecoveryOutcome::rolledForward);
}

TEST_F(GroupWritableAncestorTest, TheRestageCreatesNothingThere) {
  const fs::path stage = scratch_.path() / "verna_lift_stage_app";
  fs::create_directory(stage);
  const std::string artifact = testing::BuildZipFixture({{"payload.txt", "new"}});
  std::ofstream(stage / ".verna_lift_artifact.zip", std::ios::binary) << artifact;
  const std::string manifest = R"({"version":"2.0.0"})";
  shareWithTheGroup();
  const std::set<std::string> before = site_->entries();
  testing::RecordingEventSink sink;
  EXPECT_EQ(testing::RestageFailure([&] {
              RestageSignedArchive({.stage = PinDirectoryPath(stage.string()).handle,
                                    .restageParent = PinDirectoryPath(site_->parentPath().string()),
                                    .transactionId = testing::kRestageTransactionId,
                                    .packageId = testing::kRestagePackageId,
                                    .descriptorSha256 = RestageSha256Hex(manifest),
                                    .artifactSha256 = RestageSha256Hex(artifact),
                                    .artifactLength = static_cast<std::int64_t>(artifact.size()),
                                    .releaseManifestText = manifest,
                                    .limits = kArchiveRestageHardBounds,
                                    .clock = platform::SystemClock()});
            }),
            restage_message::kParentNotOwnerControlled);
  ASSERT_EQ(sink.events.size(), 1U);
  EXPECT_EQ(sink.events.front().id, 1036U);
  EXPECT_EQ(site_->entries(), before);
}

// The swap the ownership rule closes: between the transaction's last check of ".prepared" and the rename that
// activates it, somebody renames ".prepared" away and puts a directory of their own under its name.
class PreparedSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!user_.made()) {
      GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
    }
    ASSERT_EQ(::chmod(scratch_.path().c_str(), 0755), 0);
    site_.emplace(scratch_.path());
  }

  // The swap at the activation rename: ".prepared" is moved aside and a planted directory takes its
  // name, done by `swap` right before the real rename.
  std::unique_ptr<WindowsDirectoryTransaction> transactionSwappingWith(
      const std::function<std::string()>& swap) {
    renamer_.beforeRename = [this, swap](const std::string& from, const std::string& to) {
      if (from == site_->names().preparedName && to == "app") {
        swaps_.push_back(swap());
      }
    };
    return std::make_unique<WindowsDirectoryTransaction>(site_->options(renamer_));
  }

  std::string swapAsTheUser() const {
    const std::string prepared = site_->pathOf(site_->names().preparedName).string();
    return user_.run([prepared]() -> std::string {
      if (::rename(prepared.c_str(), (prepared + ".aside").c_str()) != 0) {
        return std::strerror(errno);
      }
      return ::mkdir(prepared.c_str(), 0755) == 0 ? "swapped" : std::strerror(errno);
    });
  }

  testing::ThrowawayUser user_;
  testing::ScratchDirectory scratch_;
  std::optional<DirectoryTransactionSite> site_;
  testing::ScriptedRenamer renamer_;
  std::vector<std::string> swaps_;
};

TEST_F(PreparedSwapTest, AUserWhoCannotWriteTheParentCannotSwapAndTheCommitInstallsTheStage) {
  auto transaction = transactionSwappingWith([this] { return swapAsTheUser(); });
  transaction->prepare();
  transaction->acceptCommit();
  EXPECT_EQ(transaction->commit(), 0);
  EXPECT_EQ(swaps_, std::vector<std::string>{std::strerror(EACCES)});
  EXPECT_EQ(testing::ReadTree(site_->targetPath()), testing::kNewTree);
}

TEST_F(PreparedSwapTest, ASwapThatHappensAnywayIsRefusedAtTheRenameAndNeverActivated) {
  // As the audit forbids it, only root (or the trusted owner) could swap here; done so, the rename
  // finds another object under the new name and stops, and recovery refuses the planted directory.
  auto transaction = transactionSwappingWith([this] {
    const fs::path prepared = site_->pathOf(site_->names().preparedName);
    fs::rename(prepared, prepared.string() + ".aside");
    testing::WriteTree(prepared, {{"payload.txt", "planted"}});
    return std::string("swapped");
  });
  transaction->prepare();
  transaction->acceptCommit();
  EXPECT_EQ(
      FailureOf([&] { transaction->commit(); }).rfind(file_transaction_message::kDurableRenameFailed, 0), 0U);
  EXPECT_EQ(swaps_, std::vector<std::string>{"swapped"});
  transaction.reset();
  testing::FixedLiveness dead(false);
  EXPECT_EQ(site_->makeRecovery(dead, false).recover(), DirectoryRecoveryOutcome::manualActionRequired);
  EXPECT_EQ(testing::ReadTree(site_->targetPath()), (testing::Tree{{"payload.txt", "planted"}}))
      << "left for a person, never reported as installed";
}

TEST_F(PreparedSwapTest, AParentTheUsersGroupMayWriteIsRefusedBeforeAnySwapCanMatter) {
  ASSERT_EQ(::chown(site_->parentPath().c_str(), 0, user_.gid()), 0);
  ASSERT_EQ(::chmod(site_->parentPath().c_str(), 0775), 0);
  EXPECT_EQ(FailureOf([&] { transactionSwappingWith([this] { return swapAsTheUser(); }); }),
            file_transaction_message::kParentNotOwnerControlled);
  EXPECT_TRUE(swaps_.empty());
  EXPECT_EQ(testing::ReadTree(site_->targetPath()), testing::kOldTree);
}

}  // namespace
}  // namespace hoistwarden::transactions
