/*
 * Runs directory replacements on a real tree and checks what each phase leaves on disk, which
 * events it records and in which order the callbacks run. The usual path is prepare, which writes
 * the journal and the lock and moves the stage aside, then acceptCommit, then commit, which swaps
 * the trees; cancel can take the place of commit. The refusal tests change one thing on disk or in
 * the call order and compare the failure text. Where a journal already exists, they also check
 * that it and the lock outlive the transaction object.
 */
#include "transactions/directory_replacement_transaction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "directory_transaction_site.h"
#include "recording_event_sink.h"
#include "scratch_directory.h"
#include "transactions/windows_file_transaction_error.h"

namespace hoistwarden::transactions {
namespace {

using testing::DirectoryTransactionSite;
using testing::FailureOf;
using testing::kNewTree;
using testing::kOldTree;
using testing::kTransactionId;
using testing::ReadTree;

// Keeps the ids in recorded order, so one comparison catches a missing, an extra and a misplaced
// event.
std::vector<std::uint32_t> EventIds(const testing::RecordingEventSink& sink) {
  std::vector<std::uint32_t> ids;
  for (const testing::RecordedEvent& event : sink.events) {
    ids.push_back(event.id);
  }
  return ids;
}

// The descriptors of this process that refer to `path`.
std::vector<int> DescriptorsOf(const std::filesystem::path& path) {
  // Entries of /proc/self/fd are links named by descriptor number, so the number is read from the
  // file name and the opened file from the link's target.
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // With the error code overload, a descriptor closed during the walk yields an empty path,
    // which matches nothing, instead of an exception.
    if (std::filesystem::read_symlink(entry.path(), error) == path) {
      found.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return found;
}

class DirectoryReplacementTransactionTest : public ::testing::Test {
 protected:
  DirectoryTransactionSite site_;
  // Declared after site_ because its initializer reads the site, and members are initialized in
  // declaration order.
  std::set<std::string> initialEntries_ = site_.entries();
};

TEST_F(DirectoryReplacementTransactionTest, CommitsTheStageInPlaceOfTheTargetAndLeavesNothingElse) {
  testing::RecordingEventSink sink;
  std::vector<std::string> calls;
  PreparedTransactionCallbacks callbacks;
  // The callbacks run inside commit, so their expectations see the disk at that moment: the
  // journal is already gone in the first, the lock file in the second.
  callbacks.onCommitJournalRemoved = [&] {
    calls.push_back("journal removed");
    EXPECT_FALSE(std::filesystem::exists(site_.pathOf(site_.names().journalName)));
  };
  callbacks.onCommitLockReleased = [&] {
    calls.push_back("lock released");
    EXPECT_FALSE(std::filesystem::exists(site_.pathOf(site_.names().targetLockName)));
  };
  auto transaction = site_.makeTransaction(std::move(callbacks));
  // Taken before prepare, because the transaction refuses this snapshot afterwards. The next
  // checks show that the text handed out here is, byte for byte, what prepare then writes to the
  // journal.
  const std::string initial = transaction->initialJournalSnapshot();
  transaction->prepare();
  EXPECT_EQ(transaction->preparedJournalSnapshot(), initial);
  EXPECT_EQ(testing::ReadFileText(site_.pathOf(site_.names().journalName)), initial);
  EXPECT_EQ(testing::ReadFileText(site_.pathOf(site_.names().targetLockName)), kTransactionId);
  EXPECT_EQ(FailureOf([&] { transaction->initialJournalSnapshot(); }),
            file_transaction_message::kInitialSnapshotUnavailable);

  transaction->acceptCommit();
  EXPECT_EQ(transaction->commit(), 0);

  EXPECT_EQ(ReadTree(site_.targetPath()), kNewTree);
  // The target is the one entry left beside the parent's other names: stage, prepared tree,
  // backup, journal and lock are all gone.
  EXPECT_EQ(site_.entries(), std::set<std::string>{"app"});
  EXPECT_EQ(calls, (std::vector<std::string>{"journal removed", "lock released"}));
  EXPECT_EQ(EventIds(sink), (std::vector<std::uint32_t>{1004, 1005, 1007, 1008, 1013, 1014}));
  EXPECT_EQ(FailureOf([&] { transaction->cancel(); }), file_transaction_message::kNotCancellable);
}

TEST_F(DirectoryReplacementTransactionTest, FinishesACommitWhoseOldTreeHasHardLinkedFiles) {
  // Another name of an old file, outside the installation and inside it: the swap is done once the new
  // tree is live, and the backup goes with its names while the outside one keeps the content.
  testing::ScratchDirectory elsewhere;
  const std::filesystem::path oldFile = site_.targetPath() / kOldTree.begin()->first;
  // The first key of the old tree has to name a file, since a directory cannot be hard linked.
  ASSERT_TRUE(std::filesystem::is_regular_file(oldFile));
  const std::string content = testing::ReadFileText(oldFile);
  std::filesystem::create_hard_link(oldFile, elsewhere.path() / "kept");
  // The old file now has three names, two inside the target and one elsewhere. Deleting the backup
  // takes the two away, and the content lives on through the third.
  std::filesystem::create_hard_link(oldFile, site_.targetPath() / "second-name");
  auto transaction = site_.makeTransaction();
  transaction->prepare();
  transaction->acceptCommit();
  EXPECT_EQ(transaction->commit(), 0);
  EXPECT_EQ(ReadTree(site_.targetPath()), kNewTree);
  EXPECT_EQ(site_.entries(), std::set<std::string>{"app"});
  EXPECT_EQ(testing::ReadFileText(elsewhere.path() / "kept"), content);
}

TEST_F(DirectoryReplacementTransactionTest, HoldsTheLockOnADescriptorNoStartedProgramInherits) {
  auto transaction = site_.makeTransaction();
  transaction->prepare();
  const std::vector<int> descriptors = DescriptorsOf(site_.pathOf(site_.names().targetLockName));
  // Without this check an empty list would let the loop below pass with nothing examined.
  ASSERT_FALSE(descriptors.empty());
  for (const int descriptor : descriptors) {
    // A program that inherited the descriptor would keep the lock's open file alive after this
    // process is gone, and the target would look busy.
    EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << descriptor;
  }
}

TEST_F(DirectoryReplacementTransactionTest, RefusesToPinAStageOutsideTheParentOrNamedAsTheTarget) {
  // The tree has the expected content, so its place is the only thing the first row can be refused
  // for.
  testing::WriteTree(site_.parentPath() / "elsewhere" / "app.stage", kNewTree);
  struct Row {
    const char* name;
    std::filesystem::path stage;
    std::string_view failure;
    std::uint32_t event;
  };
  for (const Row& row : {Row{"stage in another directory", site_.parentPath() / "elsewhere" / "app.stage",
                             file_transaction_message::kParentIdentitiesDiffer, 1029},
                         Row{"stage named as the target", site_.targetPath(),
                             file_transaction_message::kStageNameRejected, 1030}}) {
    SCOPED_TRACE(row.name);
    testing::RecordingEventSink sink;
    // Pinned outside the lambda, so that a failure to open the stage is not mistaken for the
    // constructor's refusal.
    const platform::FileHandle stageRoot = PinDirectoryPath(row.stage.string()).handle;
    DirectoryTransactionOptions options = site_.options(platform::SystemEntryRenamer());
    // The constructor alone has to refuse; prepare is not called. The second row passes the target
    // itself as the stage, so the parents agree and the name is what gets rejected.
    const std::string failure = FailureOf([&] {
      WindowsDirectoryTransaction({.targetParent = options.targetParent,
                                   .targetName = options.targetName,
                                   .stageRoot = stageRoot,
                                   .transactionId = kTransactionId,
                                   .ownerProcessId = 1,
                                   .expectedPayloadIdentity = testing::PayloadIdentityFor("new"),
                                   .verifier = site_.verifier,
                                   .ownerStartIdentity = 1,
                                   .processes = platform::SystemProcessStartIdentities(),
                                   .renamer = platform::SystemEntryRenamer(),
                                   .clock = platform::SystemClock()});
    });
    EXPECT_EQ(failure, row.failure);
    EXPECT_EQ(EventIds(sink), std::vector<std::uint32_t>{row.event});
  }
}

TEST_F(DirectoryReplacementTransactionTest, RefusesToPinOverLeftoversOrAStageWithAnotherPayload) {
  {
    std::ofstream(site_.pathOf(site_.names().journalName)) << "{}";
    EXPECT_EQ(FailureOf([&] { site_.makeTransaction(); }), file_transaction_message::kArtifactExists);
    // Removed again so that the next block can fail on the payload and not on this leftover.
    std::filesystem::remove(site_.pathOf(site_.names().journalName));
  }
  {
    testing::RecordingEventSink sink;
    // The temporary stream closes at the end of the statement, so the changed text is in the file
    // before the transaction reads it.
    std::ofstream(site_.stagePath() / "payload.txt") << "tampered";
    EXPECT_EQ(FailureOf([&] { site_.makeTransaction(); }), file_transaction_message::kPayloadIdentityChanged);
    EXPECT_EQ(EventIds(sink), std::vector<std::uint32_t>{1046});
  }
  EXPECT_EQ(site_.entries(), initialEntries_);
}

TEST_F(DirectoryReplacementTransactionTest, RefusesASecondTransactionWhileTheFirstHoldsTheTargetLock) {
  auto first = site_.makeTransaction();
  first->prepare();
  // The second transaction has its own stage and its own id, which leaves the target, and so the
  // target's lock, as the thing both compete for.
  testing::WriteTree(site_.parentPath() / "app.stage2", kNewTree);
  const platform::FileHandle secondStage =
      PinDirectoryPath((site_.parentPath() / "app.stage2").string()).handle;
  WindowsDirectoryTransaction second({.targetParent = site_.parent,
                                      .targetName = "app",
                                      .stageRoot = secondStage,
                                      .transactionId = testing::kOtherTransactionId,
                                      .ownerProcessId = 1,
                                      .expectedPayloadIdentity = testing::PayloadIdentityFor("new"),
                                      .verifier = site_.verifier,
                                      .ownerStartIdentity = 1,
                                      .processes = platform::SystemProcessStartIdentities(),
                                      .renamer = platform::SystemEntryRenamer(),
                                      .clock = platform::SystemClock()});
  const std::string failure = FailureOf([&] { second.prepare(); });
  EXPECT_TRUE(failure.starts_with(file_transaction_message::kLockAcquisitionFailedPrefix)) << failure;
  // The loser also has to clear the file it prepared for taking the lock, and the lock must still
  // name the first transaction.
  EXPECT_FALSE(std::filesystem::exists(site_.pathOf(site_.names(testing::kOtherTransactionId).lockNextName)));
  EXPECT_EQ(testing::ReadFileText(site_.pathOf(site_.names().targetLockName)), kTransactionId);
}

TEST_F(DirectoryReplacementTransactionTest, StopsCommitBeforeAnyMoveWhenTheTargetWasReplaced) {
  auto transaction = site_.makeTransaction();
  transaction->prepare();
  transaction->acceptCommit();
  // The replacement has the same name and the same content as the old tree, so only the
  // directory's identity can tell them apart.
  std::filesystem::rename(site_.targetPath(), site_.parentPath() / "app.moved");
  testing::WriteTree(site_.targetPath(), kOldTree);

  EXPECT_EQ(FailureOf([&] { transaction->commit(); }), file_transaction_message::kTargetIdentityChanged);
  EXPECT_TRUE(std::filesystem::exists(site_.pathOf(site_.names().journalName)));
  EXPECT_TRUE(std::filesystem::exists(site_.pathOf(site_.names().preparedName)));
  // Destroying the transaction must not remove the lock while a journal exists, because recovery
  // starts from both.
  transaction.reset();
  EXPECT_TRUE(std::filesystem::exists(site_.pathOf(site_.names().targetLockName))) << "kept for recovery";
}

TEST_F(DirectoryReplacementTransactionTest, CancelsAnAcceptedTransactionBackToTheStage) {
  testing::RecordingEventSink sink;
  std::vector<std::string> calls;
  PreparedTransactionCallbacks callbacks;
  callbacks.onCancelJournalRemoved = [&] { calls.push_back("journal removed"); };
  callbacks.onCancelLockReleased = [&] { calls.push_back("lock released"); };
  auto transaction = site_.makeTransaction(std::move(callbacks));
  transaction->prepare();
  transaction->acceptCommit();
  transaction->cancel();

  EXPECT_EQ(ReadTree(site_.targetPath()), kOldTree);
  // prepare had moved the stage to its prepared name, so finding the new tree here shows that
  // cancel moved it back.
  EXPECT_EQ(ReadTree(site_.stagePath()), kNewTree);
  EXPECT_EQ(site_.entries(), initialEntries_);
  EXPECT_EQ(calls, (std::vector<std::string>{"journal removed", "lock released"}));
  EXPECT_EQ(EventIds(sink), (std::vector<std::uint32_t>{1010, 1011}));
  EXPECT_EQ(FailureOf([&] { transaction->preparedJournalSnapshot(); }),
            file_transaction_message::kPreparedSnapshotUnavailable);
  // A cancelled transaction is finished: it cannot be committed later, although it had been
  // accepted.
  EXPECT_EQ(FailureOf([&] { transaction->commit(); }), file_transaction_message::kNotPreparedForCommit);
}

TEST_F(DirectoryReplacementTransactionTest, RefusesPhasesOutOfOrder) {
  testing::RecordingEventSink sink;
  auto transaction = site_.makeTransaction();
  EXPECT_EQ(FailureOf([&] { transaction->acceptCommit(); }), file_transaction_message::kCannotAcceptCommit);
  EXPECT_EQ(FailureOf([&] { transaction->commit(); }), file_transaction_message::kNotPreparedForCommit);
  EXPECT_EQ(FailureOf([&] { transaction->preparedJournalSnapshot(); }),
            file_transaction_message::kPreparedSnapshotUnavailable);
  transaction->prepare();
  EXPECT_EQ(FailureOf([&] { transaction->prepare(); }), file_transaction_message::kPreparedTwice);
  // Four calls were refused up to here and prepare succeeded once, yet a single event is expected
  // in total.
  EXPECT_EQ(EventIds(sink), std::vector<std::uint32_t>{1030});
  transaction->acceptCommit();
  EXPECT_EQ(FailureOf([&] { transaction->acceptCommit(); }), file_transaction_message::kCannotAcceptCommit);
}

TEST_F(DirectoryReplacementTransactionTest,
       LeavesNothingWhenDestroyedBeforePrepareAndKeepsTheLockOnceAJournalExists) {
  // Pinning alone must leave no trace: the transaction is created and destroyed at once, and the
  // entries stay as they were.
  site_.makeTransaction().reset();
  EXPECT_EQ(site_.entries(), initialEntries_);

  auto transaction = site_.makeTransaction();
  transaction->prepare();
  std::ofstream(site_.pathOf(site_.names().preparedName) / "payload.txt") << "tampered";
  // commit is called right after prepare, without acceptCommit, and the failure expected is that
  // of the payload check. Calling it before prepare fails with a different message, as the test of
  // the phase order shows.
  EXPECT_EQ(FailureOf([&] { transaction->commit(); }), file_transaction_message::kPayloadIdentityChanged);
  transaction.reset();
  EXPECT_TRUE(std::filesystem::exists(site_.pathOf(site_.names().targetLockName)));
  EXPECT_TRUE(std::filesystem::exists(site_.pathOf(site_.names().journalName)));
}

}  // namespace
}  // namespace hoistwarden::transactions
