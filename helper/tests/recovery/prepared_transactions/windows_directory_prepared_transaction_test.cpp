/*
 * Drives a directory replacement through prepare, accepted commit and then commit or cancel, with
 * a recovery host and task below a test root. After each run the tests compare the persistent
 * record, the registered task and the program in the target, and where a rollback is due also the
 * names beside the target. Failures are injected by a named fail point, a registry hook or a fault
 * injector, and each is in force only around the prepare it is meant for. Where a failed prepare
 * can cancel itself the record must end as rolled back; where that cancel stops, the payload must
 * stay for the recovery, which the test then runs.
 */
#include "recovery/prepared_transactions/windows_directory_prepared_transaction.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "error_message.h"
#include "platform/access_check.h"
#include "platform/process_credentials.h"
#include "platform/process_start_identity.h"
#include "platform/test_seam.h"
#include "recording_event_sink.h"
#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/prepared_transactions/directory_prepared_transaction_fixture.h"
#include "recovery/prepared_transactions/protected_host_world.h"
#include "recovery/protected_host/windows_recovery_host_error.h"
#include "recovery/resolution/persistent_transaction_resolution.h"
#include "recovery/tasks/task_world.h"
#include "test_build_hook_table.h"
#include "transactions/archive_restage.h"
#include "transactions/pinned_directory.h"
#include "transactions/transaction_journal_messages.h"
#include "transactions/transaction_journal_record.h"
#include "transactions/windows_transaction_fault_injector.h"
#include "transactions/windows_transaction_journal_error.h"
#include "transactions/zip_fixture.h"
#include "trust/content_hash_count.h"
#include "trust/inno_restage_fixture.h"
#include "trust/install_request_checks.h"
#include "trust/install_request_world.h"
#include "trust/windows_relaunch_error.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::InstallRequestWorld;

// Walks the whole successful path and reads the record after each call, because the recovery has
// only the record to go by: prepared, then commitAccepted, then completed with the relaunch
// launched.
TEST_F(DirectoryPreparedTransactionTest, PreparesCommitsAndRelaunchesTheNewBuildOnce) {
  // Every check of the new program takes over its first capture; the relaunch proves it on its own.
  const testing::ContentHashCount programHashes(
      [this](const std::string& path) { return testing::ReadText(path) == newProgram_; });
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
  // The journal text that prepare hands back must be the very text stored in the record, or the
  // recovery would work from another journal than the transaction.
  const std::string journal = prepareWithReadyHost(*prepared);
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->recordState, "prepared");
  EXPECT_EQ(record()->journalCanonical, journal);
  EXPECT_NE(testing::TaskWorld::taskState(taskPath()), -1) << "the recovery task is registered";

  prepared->acceptCommit();
  EXPECT_EQ(record()->recordState, "commitAccepted");
  prepared->commitAfterExit();
  // One copy of the record, so that the state, the outcome and the relaunch are judged from the
  // same read.
  const PersistentTransactionRecord done = *record();
  EXPECT_EQ(done.recordState, "completed");
  EXPECT_EQ(done.verifiedOutcome, "newTarget");
  EXPECT_EQ(done.relaunchState, "launched");
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), newProgram_);
  EXPECT_EQ(testing::TaskWorld::taskState(taskPath()), -1) << "the recovery task is removed";
  // A third hash would mean that some check read the program again instead of using the first
  // capture; a single one would mean that the relaunch relied on that capture.
  EXPECT_EQ(programHashes.count(), 2);
}

// A prepare that fails after the record exists: how, the error it raises and the events from its
// failure on.
struct FailedPrepare {
  // Also the suffix of the generated test's name, so it must be unique among the rows and hold
  // only characters that GoogleTest accepts in a name.
  const char* name;
  // In milliseconds. The value also picks how the prepare is run: kReadyHostTimeoutMilliseconds
  // gets a host that is signalled, another value a host that stays silent until the limit passes.
  std::uint32_t hostTimeout;
  // Holds the target as another transaction's lock does.
  bool targetHeld;
  // What HOISTWARDEN_TEST_FAIL_AT names while the prepare runs; none when null.
  const char* failAt;
  // Only the beginning of the message is compared, so a row may end where the system's own error
  // text starts.
  std::string_view error;
  // Must not be empty: the first id marks where the comparison starts, and from there the recorded
  // ids must match to the end.
  std::vector<std::uint32_t> events;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailedPrepare; without it a failing row is shown as raw bytes.
void PrintTo(const FailedPrepare& failed, std::ostream* out) {
  *out << failed.name;
}

class FailedPrepareTest : public DirectoryPreparedTransactionTest,
                          public ::testing::WithParamInterface<FailedPrepare> {};

// Takes the program and the names beside the target before the failure and expects both unchanged
// after it, with the record kept as the account of what happened.
TEST_P(FailedPrepareTest, EndsRolledBackWithTheTaskRemovedAndNothingLeft) {
  const FailedPrepare& failed = GetParam();
  const std::string oldProgram = testing::ReadText(world_.target() / testing::kInstallExecutable);
  const std::filesystem::path heldLock =
      world_.installRoot() /
      transactions::DeriveJournalFileNames(world_.target().filename().string(), transactionId_)
          .targetLockName;
  // The lock holds a different transaction's id, so the prepare cannot take it for its own.
  if (failed.targetHeld) {
    std::ofstream(heldLock) << testing::RandomTransactionId();
  }
  // Taken after the held lock is written and before the transaction is made: the foreign lock must
  // therefore survive the cancel, while whatever this transaction adds must be gone.
  const std::set<std::string> before = NamesBeside(world_);
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction(failed.hostTimeout);
  testing::RecordingEventSink events;
  std::string error;
  {
    // The fail point ends with this block, so the reads of the record and the task below run
    // without it.
    const FailAt failAt(failed.failAt);
    // With a limit of 300 nobody sets the readiness event and the prepare times out. The other
    // rows need a ready host, or they would end in the timeout before they reach their own
    // failure.
    error = failed.hostTimeout == testing::kReadyHostTimeoutMilliseconds
                ? host_->prepareWithReadyHost([&] { prepared->prepare(); })
                : ErrorMessage<std::exception>([&] { prepared->prepare(); });
  }
  EXPECT_EQ(error.substr(0, failed.error.size()), failed.error);
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->recordState, "rolledBack");
  EXPECT_EQ(record()->verifiedOutcome, "oldTarget");
  EXPECT_EQ(testing::TaskWorld::taskState(taskPath()), -1) << "the recovery task is removed";
  std::vector<std::uint32_t> ids;
  for (const testing::RecordedEvent& event : events.events) {
    ids.push_back(event.id);
  }
  // Events before the failure are left out of the comparison. For {1036, 1010, 1011} the recording
  // may start with other ids, but nothing may stand between these three or follow 1011.
  const auto failure = std::find(ids.begin(), ids.end(), failed.events.front());
  ASSERT_NE(failure, ids.end()) << ::testing::PrintToString(ids);
  EXPECT_EQ(std::vector<std::uint32_t>(failure, ids.end()), failed.events);
  // Ends the transaction object first, so that the names are compared once its destructor has run
  // too.
  prepared.reset();
  EXPECT_EQ(NamesBeside(world_), before) << "nothing of the transaction stays beside the target";
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), oldProgram);
}

// In each row 1010 comes before 1011, which ends the list. What differs is the event ahead of
// 1010, if there is one, and the 1014 of the row whose stage had already been moved.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedPrepareTest,
    ::testing::Values(FailedPrepare{"HostNotReadyInTime",
                                    300,
                                    false,
                                    nullptr,
                                    "Task Scheduler recovery host startup timed out",
                                    {1058, 1010, 1011}},
                      FailedPrepare{"TargetHeldByAnotherTransaction",
                                    testing::kReadyHostTimeoutMilliseconds,
                                    true,
                                    nullptr,
                                    "exclusive target lock acquisition failed: ",
                                    {1036, 1010, 1011}},
                      FailedPrepare{"TargetLockFlushFails",
                                    testing::kReadyHostTimeoutMilliseconds,
                                    false,
                                    "targetLockFlush",
                                    "exclusive target lock acquisition failed: ",
                                    {1036, 1010, 1011}},
                      // The record's key is published; the flush of the index after it fails.
                      FailedPrepare{"IndexFlushAfterTheRecordFails",
                                    testing::kReadyHostTimeoutMilliseconds,
                                    false,
                                    "transactionIndexFlush",
                                    persistent_message::kTransactionClaimFlushFailed,
                                    {1010, 1011}},
                      // The stage was moved to its prepared name: the cancel moves it back, and its sweep
                      // removes it (1014) before the record says rolled back.
                      FailedPrepare{"PreparedRecordWriteFails",
                                    testing::kReadyHostTimeoutMilliseconds,
                                    false,
                                    "preparedRecordWrite",
                                    persistent_message::kRecordFlushFailed,
                                    {1010, 1014, 1011}}),
    [](const ::testing::TestParamInfo<FailedPrepare>& info) { return info.param.name; });

// Fails the first journal write's flush as FlushFileBuffers failing with EIO would.
class JournalFlushFailure final : public transactions::WindowsTransactionFaultInjector {
 public:
  using transactions::WindowsTransactionFaultInjector::checkpoint;
  // Throws at the first nextWritten checkpoint and lets later ones pass. The flag is set before
  // the throw, since nothing after the throwing call would run.
  void checkpoint(transactions::TransactionCheckpoint point) override {
    if (point == transactions::TransactionCheckpoint::nextWritten && !failed) {
      failed = true;
      transactions::RequireSystemSuccess(EIO, transactions::journal_message::kJournalFlushFailed);
    }
  }
  // Serves as the latch for the single failure and as the test's proof that the checkpoint was
  // reached at all.
  bool failed = false;
};

// A cancel of a failed prepare that cannot write its first record reports its failure and leaves the
// record and the restaged payload for the recovery; the prepare's own error goes on.
TEST_F(DirectoryPreparedTransactionTest, ACancelThatStopsIsReportedAndKeepsThePayload) {
  const std::set<std::string> before = NamesBeside(world_);
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
  testing::RecordingEventSink events;
  // The flush of the target lock fails, and the cancel's write of the record then fails too.
  testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename,
                            [](const std::string& value) {
                              // Other registry values are still written. The hook runs before the
                              // rename, so the new content never takes the place of the record
                              // that is already there.
                              if (value == "Record") {
                                throw std::runtime_error("the record cannot be written");
                              }
                            });
  std::string error;
  {
    const FailAt failAt("targetLockFlush");
    error = host_->prepareWithReadyHost([&] { prepared->prepare(); });
  }
  // The hook outlives the prepare unless it is cleared, and the recovery run below has to write
  // the same value.
  testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename, {});
  EXPECT_TRUE(error.starts_with("exclusive target lock acquisition failed: ")) << error;
  std::vector<std::uint32_t> ids;
  for (const testing::RecordedEvent& event : events.events) {
    ids.push_back(event.id);
  }
  // Here the whole list is compared: 1036 for the lock as in the rows above, then 1012 for the
  // cancel that stopped, with no 1010 or 1011.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1036, 1012}));
  ASSERT_TRUE(record());
  // The cancel's first write never landed, so the record still shows the state from before the
  // cancel.
  EXPECT_EQ(record()->recordState, "preparing");
  // The recovery must find the payload with the transaction object gone, as after the helper's
  // end.
  prepared.reset();
  expectThePayloadStaysThenTheRecoveryRollsBack(before);
}

// The flush of the prepared journal fails as an EIO would: with a journal written, the cancel is no
// longer the prepare's to finish and stops, leaving the record and the stage to the recovery. The helper
// then exits (the prepare runs in a child that ends), and the recovery's journaled rollback ends the
// transaction.
TEST_F(DirectoryPreparedTransactionTest, AJournalFlushThatFailsInPrepareIsRolledBackByTheRecovery) {
  const std::string oldProgram = testing::ReadText(world_.target() / testing::kInstallExecutable);
  const std::set<std::string> before = NamesBeside(world_);
  // What the child learns goes back as one string, because expectations that fail in a forked
  // child do not reach this process's test result.
  testing::ScriptedChild helper([&](const testing::ScriptedChild::Control&) -> std::string {
    std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
    testing::RecordingEventSink events;
    JournalFlushFailure failure;
    std::string error;
    {
      const platform::ScopedTestSeam<transactions::WindowsTransactionFaultInjector> installed(failure);
      error = host_->prepareWithReadyHost([&] { prepared->prepare(); });
    }
    // Gives "failed", the error, a bar and then the event ids, each after a space, so the last id
    // can be checked at the end of the string.
    std::string report = (failure.failed ? "failed " : "not failed ") + error + " |";
    for (const testing::RecordedEvent& event : events.events) {
      report += " " + std::to_string(event.id);
    }
    return report;
  });
  const std::string report = helper.finish();
  EXPECT_TRUE(report.starts_with("failed " + std::string(transactions::journal_message::kJournalFlushFailed)))
      << report;
  EXPECT_TRUE(report.ends_with(" 1012")) << "the cancel stopped: " << report;
  ASSERT_TRUE(record());
  // Unlike the test above, the cancel could write its first record here and stopped only
  // afterwards, at the journal.
  EXPECT_EQ(record()->recordState, "cancelling");
  expectThePayloadStaysThenTheRecoveryRollsBack(before);
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), oldProgram);
}

// An accepted commit can still be taken back as long as commitAfterExit has not run: the old
// program must be in place and the record must say so.
TEST_F(DirectoryPreparedTransactionTest, CancelAfterAcceptedCommitRollsBackAndRemovesTheTask) {
  const std::string oldProgram = testing::ReadText(world_.target() / testing::kInstallExecutable);
  const std::set<std::string> before = NamesBeside(world_);
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
  prepareWithReadyHost(*prepared);
  prepared->acceptCommit();
  prepared->cancel();
  EXPECT_EQ(record()->recordState, "rolledBack");
  EXPECT_EQ(record()->verifiedOutcome, "oldTarget");
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), oldProgram);
  EXPECT_EQ(testing::TaskWorld::taskState(taskPath()), -1);
  // Nothing of the restage stays beside the target: not the payload the cancel moved back either.
  EXPECT_EQ(NamesBeside(world_), before);
}

// Swap and relaunch are settled separately. Losing the claim stops only the launch: the new
// program stays, the record is completed, and the relaunch stays pending for the resolver that
// owns it.
TEST_F(DirectoryPreparedTransactionTest, AClaimHeldByAnotherLiveResolverLeavesTheSwapAndLaunchesNothing) {
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
  prepareWithReadyHost(*prepared);
  prepared->acceptCommit();
  // A recovery host that still runs (here: the running application's process) claimed the transaction.
  std::int64_t startIdentity = 0;
  // The process id alone could be reused by a later process; together with the start identity the
  // claim names this very process.
  ASSERT_EQ(platform::ReadPidfdStartIdentity(world_.caller(), startIdentity), 0);
  const PersistentResolverClaim other{
      .transactionId = transactionId_,
      .resolverProcessId = static_cast<std::uint64_t>(world_.request().caller.processId),
      .resolverProcessStartIdentity = startIdentity,
      .callerProcessId = static_cast<std::uint64_t>(world_.request().caller.processId),
      .callerProcessStartIdentity = startIdentity,
      .claimNonce = std::string(43, 'C'),
      .state = "claimed"};
  // Must be taken before commitAfterExit, which would otherwise get the claim itself and launch.
  // Zero means that it was acquired.
  ASSERT_EQ(AcquireResolverClaim(PersistentTransactionIndex(world_.policy(), world_.caller(), false,
                                                            platform::CurrentSystemRoots()),
                                 other),
            0);

  EXPECT_EQ(ErrorMessage<trust::WindowsRelaunchError>([&] { prepared->commitAfterExit(); }),
            protected_relaunch_message::kOwnedByAnotherResolver);
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), newProgram_);
  EXPECT_EQ(record()->recordState, "completed");
  EXPECT_EQ(record()->relaunchState, "launchPending") << "nothing was launched";
}

}  // namespace
}  // namespace hoistwarden::recovery
