/*
 * Checks how an interrupted directory replacement is finished, undone or left for a person. The
 * fixture stops a real transaction at a chosen checkpoint, a test may then damage what is left on
 * disk, and recovery runs over it. Its answer depends on the lock, on whether the recorded owner
 * still runs, on the journal's state and on the identities and payload found. Where it refuses,
 * the tests check that the pieces it needs are still there, and some repair the damage and expect
 * the next run to succeed.
 */
#include "transactions/directory_transaction_recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "crash_injector.h"
#include "directory_transaction_site.h"
#include "fakes/fake_proc_tree.h"
#include "platform/test_seam.h"
#include "transactions/process_start_identity_lookup.h"

namespace hoistwarden::transactions {
namespace {

using Outcome = DirectoryRecoveryOutcome;
using testing::DirectoryTransactionSite;
using Checkpoint = TransactionCheckpoint;

class DirectoryTransactionRecoveryTest : public ::testing::Test {
 protected:
  // Runs prepare, acceptCommit (when `accept`) and commit until the injector stops it at the
  // `occurrence`-th pass of `checkpoint`; the transaction is then destroyed as its owner would be.
  void stopAt(
      Checkpoint checkpoint, int occurrence = 1, bool accept = true,
      std::optional<std::int64_t> ownerStartIdentity = DirectoryTransactionSite::kDeadOwnerStartIdentity) {
    // Declared before the transaction, so the injector is destroyed after it and outlives every
    // use the transaction can make of it.
    testing::CrashingInjector injector(checkpoint, occurrence);
    const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(injector);
    DirectoryTransactionOptions options = site_.options(platform::SystemEntryRenamer());
    options.ownerStartIdentity = ownerStartIdentity;
    WindowsDirectoryTransaction transaction(std::move(options));
    try {
      transaction.prepare();
      // Checkpoints passed in prepare throw before this line, so `accept` matters only for those
      // that come later.
      if (accept) {
        transaction.acceptCommit();
      }
      transaction.commit();
      // Reached when the checkpoint was passed fewer times than `occurrence`; the tests that
      // follow would otherwise run on a finished replacement.
      ADD_FAILURE() << "not stopped";
    } catch (const testing::InjectedCrash&) {
    }
  }

  // A `payload` other than "new" makes recovery expect a different payload from the one the
  // transaction recorded.
  Outcome recover(bool rollBackOnly = false, std::string_view payload = "new") {
    return site_.makeRecovery(dead_, rollBackOnly, payload).recover();
  }

  bool exists(const std::string& name) const { return std::filesystem::exists(site_.pathOf(name)); }

  DirectoryTransactionSite site_;
  // Depends on site_ being initialized first, so it has to stay below it.
  JournalFileNames names_ = site_.names();
  testing::FixedLiveness dead_{false};
};

TEST_F(DirectoryTransactionRecoveryTest, FindsNothingToRecoverWithoutALockAndRefusesAJournalWithoutOne) {
  const std::set<std::string> before = site_.entries();
  EXPECT_EQ(recover(), Outcome::nothingToRecover);
  EXPECT_EQ(site_.entries(), before);

  // A journal without its lock is a state recovery does not resolve here, so it must report it and
  // keep the file.
  std::ofstream(site_.pathOf(names_.journalName)) << "{}";
  EXPECT_EQ(recover(), Outcome::manualActionRequired);
  EXPECT_TRUE(exists(names_.journalName));
}

TEST_F(DirectoryTransactionRecoveryTest,
       RemovesAStaleLockOfThisTransactionAndRefusesAnotherTransactionsLock) {
  std::ofstream(site_.pathOf(names_.targetLockName)) << testing::kOtherTransactionId;
  EXPECT_EQ(recover(), Outcome::manualActionRequired);
  EXPECT_TRUE(exists(names_.targetLockName));

  // Opening the stream truncates the file, so the other transaction's id is fully replaced and the
  // same lock file now counts as this transaction's own.
  std::ofstream(site_.pathOf(names_.targetLockName)) << testing::kTransactionId;
  EXPECT_EQ(recover(), Outcome::nothingToRecover);
  EXPECT_FALSE(exists(names_.targetLockName));
}

TEST_F(DirectoryTransactionRecoveryTest, WaitsWhileTheOwnerHoldsTheLockOrStillRuns) {
  {
    auto transaction = site_.makeTransaction();
    transaction->prepare();
    // The liveness used here says the owner is dead, so the held lock alone must be enough to make
    // recovery wait.
    EXPECT_EQ(recover(), Outcome::retryLater) << "lock held";
  }
  // Leaving the block frees the lock but keeps the files, because a journal exists. They are
  // cleared by hand to get a clean start for the second half.
  std::filesystem::remove_all(site_.pathOf(names_.preparedName));
  std::filesystem::remove(site_.pathOf(names_.journalName));
  std::filesystem::remove(site_.pathOf(names_.targetLockName));
  testing::WriteTree(site_.stagePath(), testing::kNewTree);
  // The stage was written anew and is a different directory now, so it has to be pinned again
  // before another transaction can use it.
  site_.pin();

  // This process is the recorded owner, with its real start identity: alive, though the lock is free.
  stopAt(Checkpoint::afterStageMove, 1, false, std::nullopt);
  Win32ProcessLivenessChecker liveness(platform::SystemProcessStartIdentities());
  EXPECT_EQ(site_.makeRecovery(liveness, true).recover(), Outcome::retryLater);
  EXPECT_TRUE(exists(names_.preparedName));
}

TEST_F(DirectoryTransactionRecoveryTest, TellsALiveOwnerFromAnExitedOrReusedOne) {
  Win32ProcessLivenessChecker liveness(platform::SystemProcessStartIdentities());
  const std::uint32_t self = platform::CurrentProcessId();
  const std::int64_t start = GetProcessStartIdentityById(self, platform::SystemProcessStartIdentities());
  EXPECT_TRUE(liveness.isAlive(self, start));
  // The id is right and the start identity is off by one, which is how a reused process id looks.
  EXPECT_FALSE(liveness.isAlive(self, start + 1)) << "an id now used by another process";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::_exit(0);
  }
  int status = 0;
  // The child is reaped before the check, since a zombie still has its entry in /proc.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(liveness.isAlive(static_cast<std::uint32_t>(child), start));
}

TEST_F(DirectoryTransactionRecoveryTest, AnOwnerStaysAliveWhenTheWallClockIsSteppedAndDiesWithAReboot) {
  // /proc as this process and its boot show it, read by the transaction and by recovery's liveness.
  testing::FakeProcTree proc;
  const platform::LinuxProcessStartIdentitySource processes(proc.root().string());
  DirectoryTransactionOptions options = site_.options(platform::SystemEntryRenamer());
  {
    // No start identity is passed, so it has to come from `processes`, the same source that the
    // liveness check below reads.
    WindowsDirectoryTransaction transaction({.targetParent = options.targetParent,
                                             .targetName = options.targetName,
                                             .stageRoot = options.stageRoot,
                                             .transactionId = options.transactionId,
                                             .ownerProcessId = platform::CurrentProcessId(),
                                             .expectedPayloadIdentity = options.expectedPayloadIdentity,
                                             .verifier = site_.verifier,
                                             .processes = processes,
                                             .renamer = platform::SystemEntryRenamer(),
                                             .clock = platform::SystemClock()});
    // The transaction is destroyed right after this, which frees the lock. From here on only the
    // liveness of the owner can make recovery wait.
    transaction.prepare();
  }
  Win32ProcessLivenessChecker liveness(processes);
  // Steps in both directions are tried: a start identity derived from the wall clock would change
  // with them and make the running owner look dead.
  proc.stepWallClock(std::chrono::hours(-3));
  EXPECT_EQ(site_.makeRecovery(liveness, true).recover(), Outcome::retryLater) << "the owner still runs";
  proc.stepWallClock(std::chrono::hours(24));
  EXPECT_EQ(site_.makeRecovery(liveness, true).recover(), Outcome::retryLater) << "the owner still runs";
  EXPECT_TRUE(exists(names_.preparedName));

  // The process gets its own record back unchanged, so its entry looks the same as before and the
  // boot is the one thing that differs.
  proc.reboot("0f8fad5b-d9cb-469f-a165-70867728950e", proc.processRecordText());
  EXPECT_EQ(site_.makeRecovery(liveness, true).recover(), Outcome::rolledBack)
      << "a process of an earlier boot";
  EXPECT_EQ(testing::ReadTree(site_.stagePath()), testing::kNewTree);
}

TEST_F(DirectoryTransactionRecoveryTest, RollsForwardAnAcceptedCommitStoppedAfterTheTargetBecameTheBackup) {
  stopAt(Checkpoint::afterBackupMove);
  // The target's name is empty at this point: the old tree is the backup and the new one still has
  // its prepared name. Rolling forward has to complete the swap.
  ASSERT_TRUE(exists(names_.backupName));
  std::vector<std::string> calls;
  DirectoryTransactionRecovery recovery(
      {.targetPath = site_.targetPath().string(),
       .transactionId = testing::kTransactionId,
       .expectedPayloadIdentity = testing::PayloadIdentityFor("new"),
       .verifier = site_.verifier,
       .liveness = dead_,
       .onJournalRemoved =
           [&](Outcome outcome) {
             calls.push_back("journal " + std::to_string(static_cast<int>(outcome)));
             EXPECT_FALSE(exists(names_.journalName));
             // The journal goes first and the lock last, so no other transaction can start on the
             // target while a journal is still present.
             EXPECT_TRUE(exists(names_.targetLockName));
           },
       .onLockReleased =
           [&](Outcome outcome) {
             calls.push_back("lock " + std::to_string(static_cast<int>(outcome)));
             EXPECT_FALSE(exists(names_.targetLockName));
           },
       .beforeResolve = [&] { calls.push_back("before resolve"); },
       .volumeBarrier = true});
  EXPECT_EQ(recovery.recover(), Outcome::rolledForward);
  // The number is the outcome's enumerator value, here that of rolledForward, so both callbacks
  // must report the same result as recover.
  EXPECT_EQ(calls, (std::vector<std::string>{"before resolve", "journal 0", "lock 0"}));
  EXPECT_EQ(testing::ReadTree(site_.targetPath()), testing::kNewTree);
  EXPECT_EQ(site_.entries(), std::set<std::string>{"app"});
}

TEST_F(DirectoryTransactionRecoveryTest, OnlyCleansUpACompletedJournalWhoseBackupIsGone) {
  stopAt(Checkpoint::afterPersistCompleted);
  // Puts the disk in the state of a cleanup that deleted the backup and stopped before it removed
  // the journal and the lock.
  std::filesystem::remove_all(site_.pathOf(names_.backupName));
  EXPECT_EQ(recover(), Outcome::rolledForward);
  EXPECT_EQ(testing::ReadTree(site_.targetPath()), testing::kNewTree);
  EXPECT_EQ(site_.entries(), std::set<std::string>{"app"});
}

TEST_F(DirectoryTransactionRecoveryTest, RollsBackOnlyFromPrepared) {
  stopAt(Checkpoint::afterPersistBackupCreated);
  // The journal is already past prepared and the old tree has left its place, so a caller that
  // permits only a roll back gets a refusal, and the backup must stay.
  EXPECT_EQ(recover(true), Outcome::manualActionRequired);
  EXPECT_TRUE(exists(names_.backupName));
  EXPECT_TRUE(exists(names_.journalName));
}

// A prepared journal whose owner never accepted the commit, with a piece of the transaction gone since.
struct PieceGone {
  const char* name;
  // Removes the prepared directory, which is where the stage lies after prepare moved it.
  bool stageGone;
  bool lockGone;
  bool stageChanged;
  // Only sets the option given to recovery. Every row is stopped inside prepare, so the journal is
  // the same whether this is true or false.
  bool rollBackOnly;
  Outcome outcome;
};

// GoogleTest finds this by argument lookup and prints the row's name in failures instead of its
// raw bytes.
void PrintTo(const PieceGone& row, std::ostream* out) {
  *out << row.name;
}

class PieceGoneRecoveryTest : public DirectoryTransactionRecoveryTest,
                              public ::testing::WithParamInterface<PieceGone> {};

// The old target in place, by its identity, proves the roll back: a stage gone from both its names
// leaves nothing to move back, and a lock that is gone is made again for it. When the checks decide
// against the roll back, the disk stays as it was found: a lock made for the roll back goes again.
TEST_P(PieceGoneRecoveryTest, RollsBackWithTheOldTargetInPlaceAndOtherwiseLeavesTheDiskAsFound) {
  const PieceGone& row = GetParam();
  stopAt(Checkpoint::afterStageMoveFlush, 1, false);
  if (row.stageGone) {
    std::filesystem::remove_all(site_.pathOf(names_.preparedName));
  }
  if (row.lockGone) {
    std::filesystem::remove(site_.pathOf(names_.targetLockName));
  }
  if (row.stageChanged) {
    // No row combines this with stageGone; the file could not be created in a directory that was
    // removed.
    std::ofstream(site_.pathOf(names_.preparedName) / "payload.txt") << "tampered";
  }
  // Taken after the damage was done, so it is the disk as recovery meets it and not as the
  // transaction left it.
  const std::set<std::string> found = site_.entries();
  EXPECT_EQ(recover(row.rollBackOnly), row.outcome);
  EXPECT_EQ(testing::ReadTree(site_.targetPath()), testing::kOldTree);
  if (row.outcome == Outcome::rolledBack) {
    // StageGone expects just "app", since there is no stage to bring back, while LockGone expects
    // "app" and the stage under its original name.
    std::set<std::string> left{"app"};
    if (!row.stageGone) {
      left.insert(site_.stagePath().filename().string());
    }
    EXPECT_EQ(site_.entries(), left);
  } else {
    // For LockGoneStageChanged the list holds no lock, so this also proves that a lock made during
    // the attempt was removed again.
    EXPECT_EQ(site_.entries(), found);
  }
}

// LockGone and LockGoneCommitAccepted damage the disk in the same way and differ only in
// rollBackOnly: the first rolls back, the second is left for a person. The row names become test
// names, so they may contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, PieceGoneRecoveryTest,
    ::testing::Values(
        PieceGone{"StageGone", true, false, false, true, Outcome::rolledBack},
        PieceGone{"LockGone", false, true, false, true, Outcome::rolledBack},
        PieceGone{"StageAndLockGone", true, true, false, true, Outcome::rolledBack},
        PieceGone{"LockGoneStageChanged", false, true, true, true, Outcome::manualActionRequired},
        // An accepted commit may roll forward only by the table, which needs the lock.
        PieceGone{"LockGoneCommitAccepted", false, true, false, false, Outcome::manualActionRequired},
        PieceGone{"StageGoneCommitAccepted", true, false, false, false, Outcome::manualActionRequired}),
    [](const ::testing::TestParamInfo<PieceGone>& info) { return info.param.name; });

// A lock made again for a roll back stays when a check on the way fails with an error: the transaction
// is left for a person, and the lock, holding its id, keeps installs of the target away until the
// person acted. Once the disk is whole again, the next run takes that lock as the transaction's own.
TEST_F(DirectoryTransactionRecoveryTest, ALockMadeForTheRollBackStaysWhenACheckFailsWithAnError) {
  struct Row {
    const char* name;
    std::string linked;  // the name beside the target that is made a link
  };
  const Row rows[] = {
      {"the target a link", "app"},
      {"a link at the backup's name", names_.backupName},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The second row reuses the site that the first one rolled back. Renames keep the stage the
    // same directory, so it needs no new pin.
    stopAt(Checkpoint::afterStageMoveFlush, 1, false);
    std::filesystem::remove(site_.pathOf(names_.targetLockName));
    const std::filesystem::path link = site_.pathOf(row.linked);
    const std::filesystem::path moved = site_.parentPath() / "moved";
    // The target exists, so it is moved aside and replaced by a link to it. Nothing lies at the
    // backup's name yet, so there a link to the target is simply added. Both links are relative
    // and resolve inside the parent.
    if (std::filesystem::exists(link)) {
      std::filesystem::rename(link, moved);
      std::filesystem::create_directory_symlink("moved", link);
    } else {
      std::filesystem::create_directory_symlink("app", link);
    }
    EXPECT_EQ(recover(true), Outcome::manualActionRequired);
    EXPECT_EQ(testing::ReadFileText(site_.pathOf(names_.targetLockName)), testing::kTransactionId);

    // Removing a link leaves the directory it points to untouched.
    std::filesystem::remove(link);
    // True only for the row that moved the target aside; the other row has nothing to put back.
    if (std::filesystem::exists(moved)) {
      std::filesystem::rename(moved, link);
    }
    EXPECT_EQ(recover(true), Outcome::rolledBack);
    EXPECT_EQ(testing::ReadTree(site_.targetPath()), testing::kOldTree);
    EXPECT_EQ(site_.entries(), (std::set<std::string>{"app", site_.stagePath().filename().string()}));
  }
}

TEST_F(DirectoryTransactionRecoveryTest, RefusesAPayloadOrJournalThatIsNotTheExpectedOne) {
  stopAt(Checkpoint::afterStageMoveFlush, 1, false);
  const std::set<std::string> stopped = site_.entries();
  // Here the disk is intact and the expectation is wrong; the next check turns this round, with
  // the right expectation and a changed payload.
  EXPECT_EQ(recover(true, "other"), Outcome::manualActionRequired) << "journal of another payload";

  std::ofstream(site_.pathOf(names_.preparedName) / "payload.txt") << "tampered";
  EXPECT_EQ(recover(true), Outcome::manualActionRequired) << "prepared payload changed";
  EXPECT_EQ(site_.entries(), stopped);
}

// An accepted commit stopped before the swap whose prepared payload changed: the roll forward proves
// the payload before the old installation leaves the target's name, so nothing moves.
TEST_F(DirectoryTransactionRecoveryTest,
       LeavesTheTargetInPlaceWhenThePreparedPayloadOfAnAcceptedCommitChanged) {
  // Stops after the accept was recorded and before the first move of commit, so the old tree still
  // has the target's name.
  stopAt(Checkpoint::beforeBackupMove);
  const std::set<std::string> stopped = site_.entries();
  ASSERT_TRUE(exists(names_.preparedName));
  std::ofstream(site_.pathOf(names_.preparedName) / "payload.txt") << "tampered";
  EXPECT_EQ(recover(), Outcome::manualActionRequired);
  // The entries show that nothing was renamed or removed, the tree check below that the old
  // installation still has its content.
  EXPECT_EQ(site_.entries(), stopped);
  EXPECT_EQ(testing::ReadTree(site_.targetPath()), testing::kOldTree);
}

TEST_F(DirectoryTransactionRecoveryTest, RefusesAJournalInStateManualActionRequired) {
  stopAt(Checkpoint::afterStageMoveFlush, 1, false);
  const std::filesystem::path journal = site_.pathOf(names_.journalName);
  std::string text = testing::ReadFileText(journal);
  // The ten characters are the eight letters and their two quotes. If the text were not found,
  // replace would throw, so the test cannot pass on an unedited journal.
  text.replace(text.find("\"prepared\""), 10, "\"manualActionRequired\"");
  std::ofstream(journal, std::ios::trunc) << text;
  EXPECT_EQ(recover(true), Outcome::manualActionRequired);
  EXPECT_TRUE(exists(names_.preparedName));
}

TEST_F(DirectoryTransactionRecoveryTest, RefusesAParentReplacedByALink) {
  stopAt(Checkpoint::afterStageMoveFlush, 1, false);
  const std::filesystem::path moved = site_.parentPath().string() + ".real";
  std::filesystem::rename(site_.parentPath(), moved);
  // The usual path now leads through the link to the very same directories, so the link itself is
  // what recovery has to notice.
  std::filesystem::create_directory_symlink(moved, site_.parentPath());
  EXPECT_EQ(recover(true), Outcome::manualActionRequired);
  std::filesystem::remove(site_.parentPath());
  std::filesystem::rename(moved, site_.parentPath());
  // With the real parent back, the same call succeeds, which shows that the refused run had not
  // used up or damaged anything it needs.
  EXPECT_EQ(recover(true), Outcome::rolledBack);
}

}  // namespace
}  // namespace hoistwarden::transactions
