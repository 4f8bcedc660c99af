// Stops a directory replacement at every checkpoint it passes, then recovers it from what is left on
// disk: the target must be exactly the old or the new tree, the journal gone, and nothing of the
// transaction left beside the target.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crash_injector.h"
#include "directory_transaction_site.h"
#include "platform/test_seam.h"

namespace hoistwarden::transactions {
namespace {

using Outcome = DirectoryRecoveryOutcome;
using testing::CrashingInjector;
using testing::DirectoryTransactionSite;
using Checkpoint = TransactionCheckpoint;

// The phase a checkpoint belongs to decides what recovery may do: before the commit was accepted it
// may only roll back.
enum class Phase { prepare, acceptCommit, commit };

// One stop of the transaction and what recovery must make of it. A checkpoint alone does not name
// a place, since the journal is written several times: persistStarted is passed five times, first
// in prepare, then in acceptCommit, then for backupCreated, targetActivated and completed.
// Occurrence 3 therefore means the backupCreated write.
struct CrashRow {
  const char* name;
  Checkpoint checkpoint;
  int occurrence;  // the how-many-th pass of the checkpoint in prepare, acceptCommit, commit
  // Any phase other than commit makes recovery run with rollBackOnly, and RunUntilCrash must
  // report this same phase.
  Phase phase;
  Outcome outcome;
  bool alsoKilled;  // also run with a real SIGKILL of a child process running the transaction
};

// The rows stand in the order in which a full transaction passes the checkpoints, and the coverage
// test compares them in that order. The outcome changes twice. Until the first .next file has
// content there is nothing to recover; from then on, through prepare and acceptCommit, recovery
// rolls back. Every stop inside commit rolls forward, even the one before the target is moved.
const std::vector<CrashRow> kCrashRows = {
    {"0 before persisting prepared", Checkpoint::beforePersistPrepared, 1, Phase::prepare,
     Outcome::nothingToRecover, true},
    {"17 prepared write started", Checkpoint::persistStarted, 1, Phase::prepare, Outcome::nothingToRecover,
     false},
    {"18 prepared .next created", Checkpoint::nextCreated, 1, Phase::prepare, Outcome::nothingToRecover,
     true},
    {"19 prepared .next written", Checkpoint::nextWritten, 1, Phase::prepare, Outcome::rolledBack, true},
    {"20 prepared .next flushed", Checkpoint::nextFlushed, 1, Phase::prepare, Outcome::rolledBack, false},
    {"21 prepared .next renamed", Checkpoint::nextRenamed, 1, Phase::prepare, Outcome::rolledBack, false},
    {"1 after persisting prepared", Checkpoint::afterPersistPrepared, 1, Phase::prepare, Outcome::rolledBack,
     false},
    {"2 before moving the stage", Checkpoint::beforeStageMove, 1, Phase::prepare, Outcome::rolledBack, false},
    {"3 after moving the stage", Checkpoint::afterStageMove, 1, Phase::prepare, Outcome::rolledBack, true},
    {"4 after flushing the stage move", Checkpoint::afterStageMoveFlush, 1, Phase::prepare,
     Outcome::rolledBack, false},
    {"0 before rewriting prepared on accept", Checkpoint::beforePersistPrepared, 2, Phase::acceptCommit,
     Outcome::rolledBack, false},
    {"17 accept write started", Checkpoint::persistStarted, 2, Phase::acceptCommit, Outcome::rolledBack,
     false},
    {"18 accept .next created", Checkpoint::nextCreated, 2, Phase::acceptCommit, Outcome::rolledBack, true},
    {"19 accept .next written", Checkpoint::nextWritten, 2, Phase::acceptCommit, Outcome::rolledBack, false},
    {"20 accept .next flushed", Checkpoint::nextFlushed, 2, Phase::acceptCommit, Outcome::rolledBack, false},
    {"21 accept .next renamed", Checkpoint::nextRenamed, 2, Phase::acceptCommit, Outcome::rolledBack, false},
    {"1 after rewriting prepared on accept", Checkpoint::afterPersistPrepared, 2, Phase::acceptCommit,
     Outcome::rolledBack, false},
    {"5 before moving the target to the backup", Checkpoint::beforeBackupMove, 1, Phase::commit,
     Outcome::rolledForward, false},
    {"6 after moving the target to the backup", Checkpoint::afterBackupMove, 1, Phase::commit,
     Outcome::rolledForward, true},
    {"7 after flushing the backup move", Checkpoint::afterBackupMoveFlush, 1, Phase::commit,
     Outcome::rolledForward, false},
    {"8 before persisting backupCreated", Checkpoint::beforePersistBackupCreated, 1, Phase::commit,
     Outcome::rolledForward, false},
    {"17 backupCreated write started", Checkpoint::persistStarted, 3, Phase::commit, Outcome::rolledForward,
     false},
    {"18 backupCreated .next created", Checkpoint::nextCreated, 3, Phase::commit, Outcome::rolledForward,
     false},
    {"19 backupCreated .next written", Checkpoint::nextWritten, 3, Phase::commit, Outcome::rolledForward,
     true},
    {"20 backupCreated .next flushed", Checkpoint::nextFlushed, 3, Phase::commit, Outcome::rolledForward,
     false},
    {"21 backupCreated .next renamed", Checkpoint::nextRenamed, 3, Phase::commit, Outcome::rolledForward,
     false},
    {"9 after persisting backupCreated", Checkpoint::afterPersistBackupCreated, 1, Phase::commit,
     Outcome::rolledForward, false},
    {"10 before activating the stage", Checkpoint::beforeActivationMove, 1, Phase::commit,
     Outcome::rolledForward, false},
    {"11 after activating the stage", Checkpoint::afterActivationMove, 1, Phase::commit,
     Outcome::rolledForward, true},
    {"12 after flushing the activation", Checkpoint::afterActivationMoveFlush, 1, Phase::commit,
     Outcome::rolledForward, false},
    {"13 before persisting targetActivated", Checkpoint::beforePersistTargetActivated, 1, Phase::commit,
     Outcome::rolledForward, false},
    {"17 targetActivated write started", Checkpoint::persistStarted, 4, Phase::commit, Outcome::rolledForward,
     false},
    {"18 targetActivated .next created", Checkpoint::nextCreated, 4, Phase::commit, Outcome::rolledForward,
     true},
    {"19 targetActivated .next written", Checkpoint::nextWritten, 4, Phase::commit, Outcome::rolledForward,
     false},
    {"20 targetActivated .next flushed", Checkpoint::nextFlushed, 4, Phase::commit, Outcome::rolledForward,
     false},
    {"21 targetActivated .next renamed", Checkpoint::nextRenamed, 4, Phase::commit, Outcome::rolledForward,
     false},
    {"14 after persisting targetActivated", Checkpoint::afterPersistTargetActivated, 1, Phase::commit,
     Outcome::rolledForward, false},
    {"15 before persisting completed", Checkpoint::beforePersistCompleted, 1, Phase::commit,
     Outcome::rolledForward, false},
    {"17 completed write started", Checkpoint::persistStarted, 5, Phase::commit, Outcome::rolledForward,
     false},
    {"18 completed .next created", Checkpoint::nextCreated, 5, Phase::commit, Outcome::rolledForward, false},
    {"19 completed .next written", Checkpoint::nextWritten, 5, Phase::commit, Outcome::rolledForward, false},
    {"20 completed .next flushed", Checkpoint::nextFlushed, 5, Phase::commit, Outcome::rolledForward, true},
    {"21 completed .next renamed", Checkpoint::nextRenamed, 5, Phase::commit, Outcome::rolledForward, false},
    {"16 after persisting completed", Checkpoint::afterPersistCompleted, 1, Phase::commit,
     Outcome::rolledForward, true},
};

// Runs the whole transaction; returns the phase in which the injector stopped it.
Phase RunUntilCrash(WindowsDirectoryTransaction& transaction) {
  // The phase is advanced before each call, so whichever call throws, the value names the one that
  // was running.
  Phase phase = Phase::prepare;
  try {
    transaction.prepare();
    phase = Phase::acceptCommit;
    transaction.acceptCommit();
    phase = Phase::commit;
    transaction.commit();
  } catch (const testing::InjectedCrash&) {
    return phase;
  }
  // Getting here means the checkpoint was passed fewer times than the row's occurrence asks for.
  ADD_FAILURE() << "the transaction ran to its end";
  return phase;
}

// Runs the transaction in a child process, which the injector kills; the child's own process is
// the recorded owner.
void RunInKilledChild(DirectoryTransactionSite& site, const CrashRow& row) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must not return into the test framework, whose state it copied from the parent. It
  // ends by the signal or by _exit, which runs no destructors or exit handlers.
  if (child == 0) {
    CrashingInjector injector(row.checkpoint, row.occurrence, CrashingInjector::Mode::killProcess);
    const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(injector);
    try {
      DirectoryTransactionOptions options = site.options(platform::SystemEntryRenamer());
      // The site's fixed start identity is dropped, so that the record describes the child itself
      // and the real liveness check can be used on it.
      options.ownerStartIdentity = std::nullopt;
      WindowsDirectoryTransaction transaction(std::move(options));
      transaction.prepare();
      transaction.acceptCommit();
      // If the kill never comes, the child exits with 1 after a full run or with 2 after an
      // exception. Both fail the signal check in the parent, and the printed status tells them
      // apart.
      transaction.commit();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);
  }
  int status = 0;
  // Waiting also reaps the child. Until then it would remain as a zombie with its process id still
  // taken, and recovery could find it in the process table.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

void ExpectRecovered(DirectoryTransactionSite& site, WindowsProcessLivenessChecker& liveness,
                     const CrashRow& row) {
  std::vector<Outcome> reported;
  // Rows stopped in acceptCommit also ask for a roll back only: the call never returned, so its
  // caller could not count the commit as accepted, whatever had reached the journal.
  DirectoryTransactionRecovery recovery(
      {.targetPath = site.targetPath().string(),
       .transactionId = testing::kTransactionId,
       .expectedPayloadIdentity = testing::PayloadIdentityFor("new"),
       .verifier = site.verifier,
       .liveness = liveness,
       .rollBackOnly = row.phase != Phase::commit,
       .onJournalRemoved = [&](Outcome outcome) { reported.push_back(outcome); },
       .onLockReleased = [&](Outcome outcome) { reported.push_back(outcome); }});
  EXPECT_EQ(recovery.recover(), row.outcome);

  // nothingToRecover and rolledBack share the other branch because they must leave the same disk:
  // the old tree in place and the stage back under its own name, ready for another try.
  if (row.outcome == Outcome::rolledForward) {
    EXPECT_EQ(testing::ReadTree(site.targetPath()), testing::kNewTree);
    EXPECT_EQ(site.entries(), std::set<std::string>{"app"});
  } else {
    EXPECT_EQ(testing::ReadTree(site.targetPath()), testing::kOldTree);
    EXPECT_EQ(testing::ReadTree(site.stagePath()), testing::kNewTree);
    EXPECT_EQ(site.entries(), (std::set<std::string>{"app", "app.stage"}));
  }
  // Both callbacks push the outcome, so a rolledBack row expects {rolledBack, rolledBack}, while a
  // nothingToRecover row expects neither callback to run.
  const bool resolved = row.outcome == Outcome::rolledForward || row.outcome == Outcome::rolledBack;
  const std::vector<Outcome> expected =
      resolved ? std::vector<Outcome>{row.outcome, row.outcome} : std::vector<Outcome>{};
  EXPECT_EQ(reported, expected);
  // Runs without rollBackOnly, so this pass would be free to act in either direction and must
  // still find nothing left to do.
  EXPECT_EQ(site.makeRecovery(liveness, false).recover(), Outcome::nothingToRecover) << "a second run";
}

// Keeps the table honest. An uninterrupted transaction is recorded and its passes are compared
// with the rows, so a checkpoint added to the transaction without a row fails here instead of
// going untested.
TEST(DirectoryTransactionCrashMatrixTest, CoversEveryCheckpointPassOfAFullTransaction) {
  DirectoryTransactionSite site;
  testing::RecordingInjector injector;
  // Installed before the transaction is created, so that no pass is missed.
  const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(injector);
  auto transaction = site.makeTransaction();
  transaction->prepare();
  transaction->acceptCommit();
  transaction->commit();

  std::vector<std::pair<Checkpoint, int>> passes;
  std::map<Checkpoint, int> seen;
  for (const Checkpoint point : injector.passed) {
    // The map starts a new checkpoint at 0 and the increment comes first, so the first pass is
    // numbered 1, as CrashingInjector counts. Three passes of nextCreated become the pairs with 1,
    // 2 and 3.
    passes.emplace_back(point, ++seen[point]);
  }
  std::vector<std::pair<Checkpoint, int>> rows;
  for (const CrashRow& row : kCrashRows) {
    rows.emplace_back(row.checkpoint, row.occurrence);
  }
  // Comparing vectors checks order and length as well, so a row that is duplicated or out of place
  // fails too.
  EXPECT_EQ(rows, passes);
}

TEST(DirectoryTransactionCrashMatrixTest, RecoversFromAStopAtEveryCheckpoint) {
  for (const CrashRow& row : kCrashRows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh site, so nothing left by one stop can influence the next.
    DirectoryTransactionSite site;
    {
      // The block ends before recovery starts. Its objects go in reverse order: the transaction
      // first, which gives up its lock, then the installed seam, then the injector. Recovery
      // therefore runs uninterrupted.
      CrashingInjector injector(row.checkpoint, row.occurrence);
      const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(injector);
      auto transaction = site.makeTransaction();
      EXPECT_EQ(RunUntilCrash(*transaction), row.phase);
    }
    // The owner would be this very process, which is still running, so the answer that it is dead
    // has to be supplied.
    testing::FixedLiveness dead(false);
    ExpectRecovered(site, dead, row);
  }
}

TEST(DirectoryTransactionCrashMatrixTest, RecoversAfterTheOwnerWasKilledAtTheCheckpointsThatMatter) {
  for (const CrashRow& row : kCrashRows) {
    // Only a selection is run with a real kill, since each such row costs a child process.
    if (!row.alsoKilled) {
      continue;
    }
    SCOPED_TRACE(row.name);
    DirectoryTransactionSite site;
    RunInKilledChild(site, row);
    // Unlike the test above, this one asks the system: the killed child must be recognized as gone
    // from its recorded id and start identity.
    Win32ProcessLivenessChecker liveness(platform::SystemProcessStartIdentities());
    ExpectRecovered(site, liveness, row);
  }
}

}  // namespace
}  // namespace hoistwarden::transactions
