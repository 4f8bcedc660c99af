/*
 * Settles a pending install in two phases split by the caller's exit. While the caller still runs,
 * the transaction is queried, and if it needs recovery the relaunch is requested and the resolver
 * claim taken, so the acknowledged status already reflects a failure there. After the exit the
 * index is reopened, the resolution is repeated until it settles or the time is up, and the claim
 * is consumed before the relaunch. The record read at the end has the last word on the returned
 * status when it is terminal.
 */
#include "recovery/resolution/pending_install_resolution.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/process_exit_wait.h"
#include "platform/process_record.h"
#include "platform/process_start_identity.h"
#include "recovery/checks/pending_recovery_coordination.h"
#include "recovery/checks/recovery_caller_identity.h"
#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/at_most_once_relaunch.h"
#include "recovery/resolution/persistent_transaction_query.h"
#include "recovery/resolution/persistent_transaction_resolution.h"
#include "recovery/resolution/recovery_resolution_messages.h"
#include "recovery/resolution/restage_leftover_cleanup.h"
#include "transactions/process_start_identity_lookup.h"

namespace hoistwarden::recovery {
namespace {

namespace wire_state = core::wire_transaction_state;
using Status = core::NativeInstallTransactionStatusV1;

// The digest is 64 zeros because these answers are given without a journal to vouch for.
Status Unresolved(std::string_view transactionId, std::string_view resultCode) {
  return {1, std::string(transactionId), std::string(wire_state::kManualActionRequired),
          std::string(resultCode), std::string(64, '0')};
}

// What the resolution prepared before the acknowledgement: the record the relaunch is bound to and the
// claim of this resolver and the caller.
struct PreparedResolution {
  PersistentTransactionRecord record;
  PersistentResolverClaim claim;
  bool relaunchWanted = false;
};

// Pairs each process with its start identity, since a process id alone can be reused after an
// exit.
PersistentResolverClaim ClaimForCaller(std::string_view transactionId, int callerPidfd) {
  std::int64_t callerId = 0;
  std::int64_t callerIdentity = 0;
  const std::int64_t selfIdentity = transactions::GetProcessStartIdentityById(
      platform::CurrentProcessId(), platform::SystemProcessStartIdentities());
  // Non-positive values are refused before the cast below, where an id of -1 would become
  // 18446744073709551615.
  if (platform::ProcessIdOfPidfd(callerPidfd, callerId) != 0 ||
      platform::ReadPidfdStartIdentity(callerPidfd, callerIdentity) != 0 || callerId <= 0 ||
      callerIdentity <= 0 || selfIdentity <= 0) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kPendingResolverIdentityUnavailable);
  }
  return NewResolverClaim(transactionId, selfIdentity, static_cast<std::uint64_t>(callerId), callerIdentity);
}

// Requests the relaunch and takes the claim; replaces `status` when the record is gone.
std::optional<PreparedResolution> Prepare(PersistentRecoveryContext& context, std::string_view transactionId,
                                          Status& status) {
  const PersistentTransactionIndex& index = context.ensureIndex();
  const std::optional<PersistentTransactionRecord> record = index.readRecord(transactionId);
  if (!record) {
    status = Unresolved(transactionId, core::wire_result_code::kHelperUnavailable);
    return std::nullopt;
  }
  // Both checks come before the first write, so a caller or journal they refuse by throwing gets
  // no relaunch requested in the record.
  VerifyRecoveryCallerGeneration(context, *record);
  PreparedResolution prepared;
  prepared.relaunchWanted = VerifyPersistentJournalBinding(*record);
  if (prepared.relaunchWanted) {
    RequestPersistentRelaunch(index, transactionId);
  }
  // Read again because the request above changes the record, and the later relaunch must work from
  // the requested state.
  std::optional<PersistentTransactionRecord> requested = index.readRecord(transactionId);
  if (!requested) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kRelaunchStateUnavailable);
  }
  prepared.record = std::move(*requested);
  prepared.claim = ClaimForCaller(transactionId, context.callerPidfd());
  // The claim is taken again after the caller's exit; taking it here too lets a claim that is
  // already used up reach the caller as a status.
  if (AcquireResolverClaim(index, prepared.claim) == 2) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kClaimAlreadyConsumed);
  }
  return prepared;
}

}  // namespace

Status ResolvePendingInstallAfterExit(PersistentRecoveryContext& context, std::string_view transactionId,
                                      const PendingRecoveryAcknowledgement& acknowledgement,
                                      trust::WindowsProcessLauncher& launcher, const platform::Clock& clock) {
  if (!acknowledgement) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kAcknowledgementUnavailable);
  }
  Status status = QueryPersistentTransactionStatus(context, transactionId);
  if (status.resultCode == core::wire_result_code::kHelperUnavailable) {
    // No record: a helper that died in its restage left its objects beside this caller's installation,
    // where nothing else looks for them.
    SweepUnrecordedRestageAboveCaller(context, transactionId);
  }
  std::optional<PreparedResolution> prepared;
  // Prepare either fills `prepared` or moves `status` away from the recovery code, so past the
  // check after the acknowledgement a prepared resolution is present.
  if (status.resultCode == core::wire_result_code::kRecoveryRequired) {
    try {
      prepared = Prepare(context, transactionId, status);
    } catch (const std::exception&) {
      prepared.reset();
      status = Unresolved(transactionId, core::wire_result_code::kJournalCorrupt);
    }
  }
  // Runs for every status, including those with nothing to recover, because the caller waits for
  // its answer before it leaves.
  acknowledgement(status);
  if (status.resultCode != core::wire_result_code::kRecoveryRequired) {
    return status;
  }
  if (!prepared ||
      platform::WaitForProcessExit(context.callerPidfd(), 0) != platform::ProcessExitWait::exited) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kCallerDidNotExit);
  }
  // The caller is gone by now, so the claim, the relaunch records and the final read all use the
  // index reopened without it.
  const PersistentTransactionIndex& index = context.reopenIndexWithoutCaller();
  const std::chrono::steady_clock::time_point start = clock.now();
  const std::chrono::milliseconds limit(kPendingRecoveryRetryMilliseconds);
  const PendingRecoveryOutcome outcome = CoordinatePendingRecovery(
      [&] {
        WindowsPersistentRecoveryAttempt attempt;
        // The caller check is off and the pidfd is -1, as no caller remains to be checked;
        // `retryLater` tells the coordination that another process still holds the transaction.
        attempt.result = ResolvePersistentTransaction(context, transactionId, false, -1, &attempt.retryLater);
        return attempt;
      },
      [&] {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
        if (elapsed >= limit) {
          return false;
        }
        // The last sleep is cut to the time left: at 299980 ms elapsed it lasts 20 ms instead of
        // 50, and the next call sees the limit reached and stops.
        clock.sleepFor(
            std::min(std::chrono::milliseconds(kPendingRecoveryRetrySleepMilliseconds), limit - elapsed));
        return true;
      },
      [&] {
        // The order matters: the claim is consumed only after it was taken again with result 0,
        // and without a wanted relaunch it is not touched at all.
        return prepared->relaunchWanted && AcquireResolverClaim(index, prepared->claim) == 0 &&
               ConsumeResolverClaim(index, prepared->claim);
      });
  status = StatusFromRecoveryResult(outcome.result);
  if (outcome.relaunch) {
    try {
      // The claim consumed above already grants the single launch, so the first callback has
      // nothing left to decide. The others write the attempt and its outcome to the record, which
      // is what the final read below reports from.
      const RelaunchAttempt attempt = RunAtMostOnceRelaunch(
          [] { return true; }, [&] { BeginPersistentRelaunchAttempt(index, transactionId); },
          [&] {
            RelaunchResolvedApplication(prepared->record, outcome.result, context.policy(), launcher,
                                        index.roots());
          },
          [&](bool launched) { RecordPersistentRelaunchOutcome(index, transactionId, launched); });
      if (attempt != RelaunchAttempt::launched) {
        status.resultCode = core::wire_result_code::kRelaunchFailure;
      }
    } catch (const std::exception&) {
      // The install itself is settled at this point, so a failed relaunch changes the result code
      // and leaves the state as it is.
      status.resultCode = core::wire_result_code::kRelaunchFailure;
    }
  }
  try {
    // A terminal record replaces the status built so far, including a relaunch failure set above,
    // because its relaunch state is the durable account. A missing or non-terminal record leaves
    // that status standing.
    const std::optional<PersistentTransactionRecord> settled = index.readRecord(transactionId);
    if (settled && (settled->recordState == record_state::kCompleted ||
                    settled->recordState == record_state::kRolledBack)) {
      return StatusFromTerminalRecord(*settled);
    }
  } catch (const std::exception&) {
    status.resultCode = core::wire_result_code::kRelaunchFailure;
  }
  return status;
}

}  // namespace hoistwarden::recovery
