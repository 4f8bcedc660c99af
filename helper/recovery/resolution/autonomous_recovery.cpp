/*
 * Runs one transaction's recovery from start to finish, for a host that may outlive the processes
 * it recovers from. The record is read first, then the executor and caller are opened, readiness
 * is signalled and both are awaited, so resolution does not begin while either still runs. Only a
 * verified completed or rolled-back result goes on to the relaunch, which is guarded by a resolver
 * claim and by the record's relaunch state. Errors before and during resolution propagate, while
 * errors of the relaunch only change the result code.
 */
#include "recovery/resolution/autonomous_recovery.h"

#include <unistd.h>

#include <exception>
#include <optional>
#include <string>

#include "core/helper_event.h"
#include "core/text_validators.h"
#include "platform/owned_handle.h"
#include "platform/process_exit_wait.h"
#include "platform/process_start_identity.h"
#include "recovery/checks/autonomous_recovery_authority.h"
#include "recovery/checks/persistent_process_probe.h"
#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/at_most_once_relaunch.h"
#include "recovery/resolution/autonomous_recovery_steps.h"
#include "recovery/resolution/persistent_transaction_resolution.h"
#include "recovery/resolution/recovery_resolution_messages.h"
#include "transactions/process_start_identity_lookup.h"
#include "trust/windows_relaunch_error.h"

namespace hoistwarden::recovery {
namespace {

namespace outcome = core::verified_outcome;
using Result = core::NativeInstallRecoveryResultV1;

// A day at a time: the wait itself has no limit.
constexpr std::int64_t kWaitSliceMilliseconds = 86400000;

// An invalid handle means there is no process left to wait for. A slice that times out simply
// starts the next, so only an exit or a failed wait ends the loop.
void AwaitExit(const platform::OwnedHandle& process, std::string_view failure) {
  if (!process.valid()) {
    return;
  }
  for (;;) {
    switch (platform::WaitForProcessExit(process.get(), kWaitSliceMilliseconds)) {
      case platform::ProcessExitWait::exited:
        return;
      case platform::ProcessExitWait::timedOut:
        continue;
      case platform::ProcessExitWait::failed:
        throw WindowsPersistentRecoveryError(failure);
    }
  }
}

bool IsVerifiedFinal(const Result& result) {
  return (result.resultCode == core::wire_result_code::kCompleted &&
          result.verifiedOutcome == outcome::kNewTarget) ||
         (result.resultCode == core::wire_result_code::kRolledBack &&
          result.verifiedOutcome == outcome::kOldTarget);
}

// The relaunch phase: the result code it leaves.
std::string_view Relaunch(PersistentRecoveryContext& context, const PersistentTransactionRecord& record,
                          const Result& result, trust::CallerTokenWindowsLauncher* launcher) {
  const PersistentTransactionIndex& index = context.ensureIndex();
  // The claim is tied to this process by its start identity, not only its pid, which the system
  // can reuse. Without one no claim is made, and the caller of this function reports a relaunch
  // failure.
  const std::int64_t self = transactions::GetProcessStartIdentityById(
      platform::CurrentProcessId(), platform::SystemProcessStartIdentities());
  if (self < 1) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kResolverIdentityUnavailable);
  }
  const PersistentResolverClaim claim =
      NewResolverClaim(record.transactionId, self, record.callerProcessId, record.callerProcessStartIdentity);
  switch (AcquireResolverClaim(index, claim)) {
    case 1:
      return core::wire_result_code::kRecoveryRequired;
    // The claim was already consumed, so this run must not launch. The record is read afresh
    // because the other resolver may have finished meanwhile: if it says launched, the result code
    // stands; any other state, or no record, is a relaunch failure.
    case 2: {
      const std::optional<PersistentTransactionRecord> now = index.readRecord(record.transactionId);
      return now && now->relaunchState == relaunch_state::kLaunched
                 ? std::string_view(result.resultCode)
                 : core::wire_result_code::kRelaunchFailure;
    }
    // The claim is now held but not yet consumed; the first callback below consumes it, and a
    // refusal there ends as notAttempted.
    default:
      break;
  }
  const RelaunchAttempt attempt = RunAtMostOnceRelaunch(
      [&] { return ConsumeResolverClaim(index, claim); },
      [&] { BeginPersistentRelaunchAttempt(index, record.transactionId); },
      [&] {
        // Raised inside the launch step on purpose of order: by now the attempt is recorded, so
        // missing caller credentials are stored as a failed launch and are not tried again.
        if (launcher == nullptr) {
          throw trust::WindowsRelaunchError(trust::relaunch_message::kAutonomousCallerTokenUnavailable);
        }
        RelaunchResolvedApplication(record, result, context.policy(), *launcher, index.roots());
      },
      [&](bool launched) { RecordPersistentRelaunchOutcome(index, record.transactionId, launched); });
  return attempt == RelaunchAttempt::launched ? std::string_view(result.resultCode)
                                              : core::wire_result_code::kRelaunchFailure;
}

}  // namespace

std::unique_ptr<trust::CallerTokenWindowsLauncher> AwaitTransactionProcesses(
    const PersistentTransactionRecord& record, const RecoveryReadinessCallback& readiness,
    bool portablePolicy) {
  if (!readiness) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kReadinessSignalUnavailable);
  }
  // Both processes are opened before readiness is signalled. Once signalled, they may go on and
  // exit, and a handle taken earlier still refers to the right process.
  platform::OwnedHandle executor =
      OpenProcessByIdentity(record.executorProcessId, record.executorProcessStartIdentity, "executor",
                            platform::SystemProcessStartIdentities());
  platform::OwnedHandle caller =
      OpenProcessByIdentity(record.callerProcessId, record.callerProcessStartIdentity, "caller",
                            platform::SystemProcessStartIdentities());
  // The caller's credentials are captured now: the relaunch runs after the caller has exited.
  std::unique_ptr<trust::CallerTokenWindowsLauncher> launcher;
  if (caller.valid()) {
    try {
      launcher = std::make_unique<trust::CallerTokenWindowsLauncher>(caller.get(), portablePolicy);
    } catch (const std::exception&) {
      // Failing to capture credentials does not stop the recovery: resolution needs no launcher,
      // and only the later relaunch fails.
      launcher.reset();
    }
  }
  readiness(record.recoveryReadyNonce);
  AwaitExit(executor, recovery_resolution_message::kExecutorWaitFailed);
  AwaitExit(caller, recovery_resolution_message::kCallerWaitFailed);
  return launcher;
}

Result RunAutonomousRecovery(PersistentRecoveryContext& context, std::string_view transactionId,
                             const RecoveryReadinessCallback& readiness) {
  if (!core::IsLowercaseUuid4(transactionId)) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionIdInvalid);
  }
  // Must pass before any record is read; the function called below does not repeat this check, so
  // whoever calls that one directly has to establish authority first.
  VerifyAutonomousRecoveryAuthority(context);
  core::ReportHelperProgress(core::helper_event_row::kStageProvenanceFailure);
  return RecoverAuthorizedTransaction(context, transactionId, readiness);
}

Result RecoverAuthorizedTransaction(PersistentRecoveryContext& context, std::string_view transactionId,
                                    const RecoveryReadinessCallback& readiness) {
  if (!core::IsLowercaseUuid4(transactionId)) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionIdInvalid);
  }
  const PersistentTransactionIndex& index = context.ensureIndex();
  core::ReportHelperProgress(core::helper_event_row::kStageManifestFailure);
  const std::optional<PersistentTransactionRecord> record = index.readRecord(transactionId);
  core::ReportHelperProgress(core::helper_event_row::kRequestBindingFailure);
  if (!record) {
    return {1, std::string(transactionId), std::string(core::wire_result_code::kHelperUnavailable),
            std::string(outcome::kNone), std::string(64, '0')};
  }
  const std::unique_ptr<trust::CallerTokenWindowsLauncher> launcher =
      AwaitTransactionProcesses(*record, readiness, context.policy().portable());
  core::ReportHelperProgress(core::helper_event_row::kStageRestageFailure);
  Result result = ResolvePersistentTransaction(context, transactionId, false, -1, nullptr);
  // An unverified pair, such as completed with oldTarget, is returned as it is and nothing is
  // started.
  if (!IsVerifiedFinal(result)) {
    return result;
  }
  // A record that cannot be read again fails the run, which keeps the task for a later one: only the
  // relaunch itself ends as a relaunch failure.
  const std::optional<PersistentTransactionRecord> resolved = index.readRecord(transactionId);
  if (!resolved) {
    return result;
  }
  // The state comes from the record read after resolution, since the copy read before the wait may
  // be out of date. States other than 1 and 3 leave the result code alone.
  switch (ClassifyPersistentRelaunchState(resolved->relaunchState)) {
    case 1:
      try {
        result.resultCode = Relaunch(context, *resolved, result, launcher.get());
      } catch (const std::exception&) {
        // Only the code changes: verifiedOutcome still tells which target the recovery left in
        // place.
        result.resultCode = core::wire_result_code::kRelaunchFailure;
      }
      break;
    case 3:
      // An earlier attempt began or failed: there is never a second one.
      result.resultCode = core::wire_result_code::kRelaunchFailure;
      break;
    default:
      break;
  }
  return result;
}

}  // namespace hoistwarden::recovery
