/*
 * Checks how a recovery host finishes a transaction on its own: it signals readiness, waits for
 * the processes named in the record, resolves the transaction and relaunches the application at
 * most once. The site tests bring a disk to a phase, store a record that matches it in the index
 * and pass both to the recovery through a context. They then compare the result with the record
 * read back and with the file in which the relaunched program counts its starts. Parked children
 * stand for live processes, so a test has to release the ones that are waited for inside the
 * readiness callback.
 */
#include "recovery/resolution/autonomous_recovery.h"
#include "recovery/resolution/autonomous_recovery_steps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "error_message.h"
#include "platform/test_build_hooks.h"
#include "recording_event_sink.h"
#include "recovery/checks/recovery_site.h"
#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/recovery_resolution_messages.h"
#include "test_build_hook_table.h"
#include "transactions/process_start_identity_lookup.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::SitePhase;

// A process id can be used again after its process ends, so the records pair it with the start
// identity of the process that was meant.
std::int64_t StartIdentityOf(pid_t pid) {
  return transactions::GetProcessStartIdentityById(static_cast<std::uint32_t>(pid),
                                                   platform::SystemProcessStartIdentities());
}

// The readiness callback is the only place that releases the two children. If the wait came before
// the signal, the call would not return.
TEST(AwaitTransactionProcessesTest, SignalsReadinessThenWaitsForTheExecutorAndTheCaller) {
  testing::ParkedChild executor;
  testing::ParkedChild caller;
  PersistentTransactionRecord record = testing::SampleTransactionRecord();
  record.executorProcessId = static_cast<std::uint64_t>(executor.pid());
  record.executorProcessStartIdentity = StartIdentityOf(executor.pid());
  record.callerProcessId = static_cast<std::uint64_t>(caller.pid());
  record.callerProcessStartIdentity = StartIdentityOf(caller.pid());
  std::vector<std::string> signalled;
  // The two end only after readiness was signalled: the wait returns once both are gone.
  const auto launcher = AwaitTransactionProcesses(
      record,
      [&](const std::string& nonce) {
        signalled.push_back(nonce);
        executor.release();
        caller.release();
      },
      false);
  EXPECT_EQ(signalled, std::vector<std::string>{testing::kIndexReadyNonce});
  // A launcher comes back here because the caller was still alive when the call began. The second
  // half, whose caller is already gone, gets a null one.
  EXPECT_NE(launcher, nullptr);

  // Processes that are gone, or whose start identity is another, are not waited for.
  PersistentTransactionRecord recycled = record;
  // This child is not released before the calls below. Its id matches a live process and only the
  // identity is off by one, so a wait that looked at the id alone would hang.
  testing::ParkedChild live;
  recycled.executorProcessId = static_cast<std::uint64_t>(live.pid());
  recycled.executorProcessStartIdentity = StartIdentityOf(live.pid()) + 1;
  signalled.clear();
  EXPECT_EQ(AwaitTransactionProcesses(
                recycled, [&](const std::string& nonce) { signalled.push_back(nonce); }, false),
            nullptr);
  // Readiness is signalled once even when there is no process left to wait for.
  EXPECT_EQ(signalled.size(), 1U);
  // A default-constructed callback is empty and is refused with an error. The other tests pass a
  // lambda that does nothing, which counts as a callback.
  EXPECT_EQ(ErrorMessage<WindowsPersistentRecoveryError>(
                [&] { AwaitTransactionProcesses(recycled, RecoveryReadinessCallback(), false); }),
            recovery_resolution_message::kReadinessSignalUnavailable);
}

using AutonomousRecoveryTest = testing::CountingRecoverySiteTest;

// The disk is only at the prepared phase, but the record says the commit was accepted, so recovery
// goes forward to the new target and does not roll back.
TEST_F(AutonomousRecoveryTest, FinishesAnAcceptedCommitAndRelaunchesOnceAsTheCaller) {
  const std::string journal = site_->advance(SitePhase::prepared);
  testing::ParkedChild caller;
  PersistentTransactionRecord record = site_->record(journal, "commitAccepted", "none", "launchPending");
  // The record has to name the live child before it is stored, because the recovery works from the
  // stored copy.
  record.callerProcessId = static_cast<std::uint64_t>(caller.pid());
  record.callerProcessStartIdentity = StartIdentityOf(caller.pid());
  site_->index().createRecord(record);
  PersistentRecoveryContext context(site_->policy(), site_->roots());
  testing::RecordingEventSink events;
  std::vector<std::string> signalled;
  const core::NativeInstallRecoveryResultV1 result =
      RecoverAuthorizedTransaction(context, testing::kTransactionId, [&](const std::string& nonce) {
        signalled.push_back(nonce);
        caller.release();
      });
  EXPECT_EQ(result, (core::NativeInstallRecoveryResultV1{1, std::string(testing::kTransactionId), "completed",
                                                         "newTarget", record.journalSha256}));
  EXPECT_EQ(signalled, std::vector<std::string>{testing::kIndexReadyNonce});
  EXPECT_EQ(awaitLaunches(1), "launched\n");
  const std::optional<PersistentTransactionRecord> after = site_->index().readRecord(testing::kTransactionId);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->recordState, "completed");
  EXPECT_EQ(after->relaunchState, "launched");
  // The ids are compared as a sequence, so a missing, additional or reordered event fails the
  // test.
  std::vector<std::uint32_t> marks;
  for (const testing::RecordedEvent& event : events.events) {
    marks.push_back(event.id);
  }
  EXPECT_EQ(marks, (std::vector<std::uint32_t>{1043, 1044, 1045, 1016}));

  // A second host finds the relaunch done and starts nothing.
  EXPECT_EQ(
      RecoverAuthorizedTransaction(context, testing::kTransactionId, [](const std::string&) {}).resultCode,
      "completed");
  EXPECT_EQ(awaitLaunches(1), "launched\n");
}

// In these rows the transaction has already completed, so the relaunch state alone decides the
// answer. An attempt that began or failed before is left as it stands, while a pending one without
// a live caller turns from launchPending into launchFailed.
TEST_F(AutonomousRecoveryTest, NeverRelaunchesWithoutACallerTokenOrAfterAnEarlierAttempt) {
  struct Row {
    const char* name;
    const char* relaunch;
    const char* code;
    const char* relaunchAfter;
  };
  const std::vector<Row> rows = {
      {"an attempt began before", "launchAttempting", "relaunchFailure", "launchAttempting"},
      {"an attempt failed before", "launchFailed", "relaunchFailure", "launchFailed"},
      {"the caller was gone before the host started", "launchPending", "relaunchFailure", "launchFailed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows use the same transaction id, so each one needs a fresh site before it creates its
    // record.
    resetSite();
    const std::string journal = site_->advance(SitePhase::committed);
    site_->index().createRecord(site_->record(journal, "completed", "newTarget", row.relaunch));
    PersistentRecoveryContext context(site_->policy(), site_->roots());
    const core::NativeInstallRecoveryResultV1 result =
        RecoverAuthorizedTransaction(context, testing::kTransactionId, [](const std::string&) {});
    EXPECT_EQ(result.resultCode, row.code);
    // A relaunch that fails does not take back the installation: the verified outcome is still the
    // new target.
    EXPECT_EQ(result.verifiedOutcome, "newTarget");
    EXPECT_EQ(site_->index().readRecord(testing::kTransactionId)->relaunchState, row.relaunchAfter);
    // The relaunched program writes this file, so its absence shows that no start took place.
    EXPECT_FALSE(std::filesystem::exists(counter()));
  }
}

TEST_F(AutonomousRecoveryTest, LeavesTheRelaunchToALiveResolverThatHoldsTheClaim) {
  const std::string journal = site_->advance(SitePhase::committed);
  const PersistentTransactionRecord record =
      site_->record(journal, "completed", "newTarget", "launchPending");
  site_->index().createRecord(record);
  testing::ParkedChild resolver;
  PersistentResolverClaim held = NewResolverClaim(testing::kTransactionId, StartIdentityOf(resolver.pid()),
                                                  record.callerProcessId, record.callerProcessStartIdentity);
  // The id has to belong to the same child as the start identity passed above, or the claim would
  // not name a live process.
  held.resolverProcessId = static_cast<std::uint64_t>(resolver.pid());
  ASSERT_EQ(AcquireResolverClaim(site_->index(), held), 0);
  PersistentRecoveryContext context(site_->policy(), site_->roots());
  EXPECT_EQ(
      RecoverAuthorizedTransaction(context, testing::kTransactionId, [](const std::string&) {}).resultCode,
      "recoveryRequired");
  // The state is left pending for the resolver that holds the claim, which is still alive at this
  // point.
  EXPECT_EQ(site_->index().readRecord(testing::kTransactionId)->relaunchState, "launchPending");
}

#if HOISTWARDEN_TEST_ROOTS
TEST_F(AutonomousRecoveryTest, ARecordThatCannotBeReadAfterTheResolutionFailsTheRunAndKeepsTheRelaunch) {
  const std::string journal = site_->advance(SitePhase::committed);
  site_->index().createRecord(site_->record(journal, "commitAccepted", "none", "launchPending"));
  // As the resolution's last write lands, the transaction key loses its descriptor: the read after
  // the resolution is the first that fails.
  const std::filesystem::path key = site_->transactionKeyPath();
  const std::filesystem::path security = key / ".security";
  const std::filesystem::path setAside = scratch_.path() / "security.kept";
  testing::SetTestBuildHook(
      platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename, [&](const std::string& name) {
        // The hook runs for other values and earlier record states too. Only the pending text that
        // already says completed may trigger the move, otherwise the resolution itself would fail.
        if (name == "Record" &&
            testing::ReadText(key / "Record.value.next").find("\"recordState\":\"completed\"") !=
                std::string::npos) {
          std::filesystem::rename(security, setAside);
        }
      });
  PersistentRecoveryContext context(site_->policy(), site_->roots());
  const std::string refusal = ErrorMessage<WindowsPersistentRecoveryError>(
      [&] { RecoverAuthorizedTransaction(context, testing::kTransactionId, [](const std::string&) {}); });
  // The hook refers to local variables of this test, so it is removed before an assertion can
  // leave the function.
  testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename, {});
  EXPECT_EQ(refusal, persistent_message::kIndexDescriptorUnavailable);
  // Shows that the hook really fired; without the moved file there would be nothing to put back.
  ASSERT_TRUE(std::filesystem::exists(setAside));
  // The descriptor has to be back in place before the index can read the record again.
  std::filesystem::rename(setAside, security);
  const std::optional<PersistentTransactionRecord> after = site_->index().readRecord(testing::kTransactionId);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->recordState, "completed");
  // The relaunch is still pending, so a later run can carry it out.
  EXPECT_EQ(after->relaunchState, "launchPending");
  EXPECT_FALSE(std::filesystem::exists(counter()));
}
#endif

TEST_F(AutonomousRecoveryTest, AMissingRecordIsUnavailableWithoutSignallingReadiness) {
  PersistentRecoveryContext context(site_->policy(), site_->roots());
  int signalled = 0;
  const core::NativeInstallRecoveryResultV1 result = RecoverAuthorizedTransaction(
      context, testing::kTransactionId, [&](const std::string&) { ++signalled; });
  EXPECT_EQ(result.resultCode, "helperUnavailable");
  // With no record there is no journal digest to report, so the field holds 64 zeros.
  EXPECT_EQ(result.journalSha256, std::string(64, '0'));
  EXPECT_EQ(signalled, 0);
}

// The tests above call RecoverAuthorizedTransaction from this same program and are not refused, so
// the refusal comes from RunAutonomousRecovery. It has to come before the first event and before a
// change to the record.
TEST_F(AutonomousRecoveryTest, AHostThatIsNotTheTrustedHelperRecoversNothing) {
  const std::string journal = site_->advance(SitePhase::prepared);
  site_->index().createRecord(site_->record(journal, "prepared"));
  PersistentRecoveryContext context(site_->policy(), site_->roots());
  testing::RecordingEventSink events;
  EXPECT_ANY_THROW(RunAutonomousRecovery(context, testing::kTransactionId, [](const std::string&) {}));
  EXPECT_TRUE(events.events.empty());
  EXPECT_EQ(site_->storedState(), "prepared");
}

}  // namespace
}  // namespace hoistwarden::recovery
