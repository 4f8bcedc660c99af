/*
 * Moves a stored transaction record through its install states and its separate relaunch states,
 * one checked step per call. A step that changes an existing record hands its rule to Transition,
 * which reads the record under the transaction's lock and writes back what the rule returns. The
 * install side runs preparing, prepared, commitAccepted, then cleanup pending and a terminal
 * state; cancelling is the branch that leads to a rollback. The relaunch side runs notRequested,
 * launchPending, launchAttempting, then launched or launchFailed, and its last two moves wait for
 * a completed or rolled back install. The two adapters feed directory recovery's results into
 * these same functions.
 */
#include "recovery/persistent_records/persistent_transaction_transitions.h"

#include <filesystem>
#include <optional>

#include "core/text_validators.h"
#include "platform/test_build_hooks.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {
namespace {

using Record = PersistentTransactionRecord;
// What a rule decides: the record to write, or nothing for an accepted repeat.
using Decision = std::optional<Record>;

// Lock, read, decide, write, unlock: the lock is held until the written record is flushed. The read and
// the write go through the key the lock audited and holds.
template <typename Rule>
void Transition(const PersistentTransactionIndex& index, std::string_view transactionId, Rule rule) {
  const PersistentTransactionLock lock = index.lockTransaction(transactionId);
  // A missing record reaches the rule as an empty optional, so the rule says what absence means;
  // the rules below all refuse it. A rule that throws leaves here before writeRecord, so the
  // stored record stays as it was.
  const Decision next = rule(index.readRecord(lock, transactionId));
  if (next) {
    index.writeRecord(lock, *next);
  }
}

// Leaves out manualActionRequired, although that state is final too: a relaunch may be attempted
// only once the install is known to have completed or rolled back.
bool HasTerminalInstallOutcome(const Record& record) {
  return record.recordState == record_state::kCompleted || record.recordState == record_state::kRolledBack;
}

// State and outcome are accepted only as a matching pair, so completedCleanupPending can't be
// stored with oldTarget.
bool IsCleanupPendingPair(std::string_view state, std::string_view outcome) {
  return (state == record_state::kCompletedCleanupPending && outcome == verified_outcome::kNewTarget) ||
         (state == record_state::kRolledBackCleanupPending && outcome == verified_outcome::kOldTarget);
}

// manualActionRequired goes with the outcome none, because it claims neither the new nor the old
// target as verified.
bool IsTerminalPair(std::string_view state, std::string_view outcome) {
  return (state == record_state::kCompleted && outcome == verified_outcome::kNewTarget) ||
         (state == record_state::kRolledBack && outcome == verified_outcome::kOldTarget) ||
         (state == record_state::kManualActionRequired && outcome == verified_outcome::kNone);
}

Record WithState(Record record, std::string_view state) {
  record.recordState = state;
  return record;
}

// Works on the text of the path alone: a relative path is put under the current directory, then
// "." and ".." are folded without resolving links. For example "/srv/a/../b" becomes "/srv/b".
std::string TargetPathHint(std::string_view targetPath) {
  const std::filesystem::path given{std::string(targetPath)};
  return (given.is_absolute() ? given : std::filesystem::absolute(given)).lexically_normal().native();
}

using OutcomeTransition = void (*)(const PersistentTransactionIndex&, std::string_view, std::string_view,
                                   std::string_view);

// Rolled forward moves the record to `forwardState` with the new target, rolled back to `backState` with
// the old one; any other outcome leaves it.
void ApplyRecoveryOutcome(PersistentRecoveryContext& context, const std::string& transactionId,
                          transactions::DirectoryRecoveryOutcome outcome, OutcomeTransition transition,
                          std::string_view forwardState, std::string_view backState) {
  // The index is asked for only inside the two branches, so an outcome that changes nothing
  // doesn't make the context provide one.
  if (outcome == transactions::DirectoryRecoveryOutcome::rolledForward) {
    transition(context.ensureIndex(), transactionId, forwardState, verified_outcome::kNewTarget);
  } else if (outcome == transactions::DirectoryRecoveryOutcome::rolledBack) {
    transition(context.ensureIndex(), transactionId, backState, verified_outcome::kOldTarget);
  }
}

}  // namespace

void CreatePersistentTransaction(const PersistentTransactionIndex& index,
                                 const NewPersistentTransaction& transaction) {
  // The argument checks come before the record is built, so a refused call stores nothing.
  if (!core::IsLowercaseUuid4(transaction.transactionId)) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionIdInvalid);
  }
  const ProtectedTransactionProcesses& processes = transaction.processes;
  // Process ids must be non-zero and start identities positive for both processes. A malformed
  // nonce is refused here as well and raises the same message as a bad process identity.
  if (processes.executorProcessId == 0 || processes.callerProcessId == 0 ||
      processes.executorStartIdentity <= 0 || processes.callerStartIdentity <= 0 ||
      !core::IsBase64UrlNonce(transaction.recoveryReadyNonce)) {
    throw WindowsPersistentRecoveryError(persistent_message::kProcessIdentitiesInvalid);
  }
  Record record;
  record.transactionId = transaction.transactionId;
  record.transactionKind = transaction.transactionKind;
  // Policy, package and helper identity come from the index and not from the caller's argument, so
  // a new record is tied to the index that stores it.
  record.policyId = index.policyId();
  record.packageId = index.packageId();
  record.helperEndpointIdentitySha256 = index.helperEndpointIdentitySha256();
  record.executorProcessId = processes.executorProcessId;
  record.executorProcessStartIdentity = processes.executorStartIdentity;
  record.callerProcessId = processes.callerProcessId;
  record.callerProcessStartIdentity = processes.callerStartIdentity;
  record.recoveryReadyNonce = transaction.recoveryReadyNonce;
  record.targetPathHint =
      transaction.targetPath.empty() ? std::string() : TargetPathHint(transaction.targetPath);
  // These starting values are what the later steps test for: MarkPersistentPrepared needs
  // preparing, and RequestPersistentRelaunch moves on only from notRequested.
  record.recordState = record_state::kPreparing;
  record.verifiedOutcome = verified_outcome::kNone;
  record.relaunchState = relaunch_state::kNotRequested;
  // The text and the digest are taken from the same bytes, which MarkPersistentPrepared relies on
  // when it checks a journal against both.
  record.journalCanonical = transaction.journal;
  record.journalSha256 = PersistentSha256Hex(transaction.journal);
  index.createRecord(record);
}

void MarkPersistentPrepared(const PersistentTransactionIndex& index, std::string_view transactionId,
                            std::string_view journal) {
  Transition(index, transactionId, [&](std::optional<Record> record) -> Decision {
    if (!record || record->recordState != record_state::kPreparing) {
      throw WindowsPersistentRecoveryError(persistent_message::kNotPreparing);
    }
    // The journal must equal the stored text and also hash to the stored digest. The second test
    // catches a record whose own text and digest disagree, which the first alone would let
    // through.
    if (journal != record->journalCanonical || PersistentSha256Hex(journal) != record->journalSha256) {
      throw WindowsPersistentRecoveryError(persistent_message::kPreparedJournalChanged);
    }
    // Runs after the checks and before the rule returns, so a non-zero test failure code ends the
    // step with the record still in preparing, as a failed flush would be reported.
    if (const int error = platform::TestFailureAt(platform::TestFailurePoint::preparedRecordWrite)) {
      throw WindowsPersistentRecoveryError(persistent_message::kRecordFlushFailed, error);
    }
    return WithState(std::move(*record), record_state::kPrepared);
  });
}

void AcceptPersistentCommit(const PersistentTransactionIndex& index, std::string_view transactionId) {
  Transition(index, transactionId, [&](std::optional<Record> record) -> Decision {
    // A repeat is refused because the record is then in commitAccepted and no longer in prepared.
    // An empty journal is refused too, as there would be nothing to bind the commit to.
    if (!record || record->recordState != record_state::kPrepared || record->journalCanonical.empty()) {
      throw WindowsPersistentRecoveryError(persistent_message::kNotPrepared);
    }
    Record next = WithState(std::move(*record), record_state::kCommitAccepted);
    // The binding is checked on the copy that already says commitAccepted. When it returns true,
    // launchPending goes out in the same write as the new state, so no stored record shows the one
    // without the other; when it returns false, the relaunch state stays as it was.
    if (VerifyPersistentJournalBinding(next)) {
      next.relaunchState = relaunch_state::kLaunchPending;
    }
    return next;
  });
}

void BeginPersistentCancel(const PersistentTransactionIndex& index, std::string_view transactionId) {
  Transition(index, transactionId, [&](std::optional<Record> record) -> Decision {
    // Must come before the refusal below, which doesn't list cancelling among the states that can
    // be cancelled and would turn a repeat into an error.
    if (record && record->recordState == record_state::kCancelling) {
      return std::nullopt;
    }
    // A commit that was accepted can still be cancelled, but once cleanup is pending the outcome
    // is verified and the way back is closed.
    if (!record ||
        (record->recordState != record_state::kPreparing && record->recordState != record_state::kPrepared &&
         record->recordState != record_state::kCommitAccepted)) {
      throw WindowsPersistentRecoveryError(persistent_message::kNotCancellable);
    }
    return WithState(std::move(*record), record_state::kCancelling);
  });
}

void MarkPersistentCleanupPending(const PersistentTransactionIndex& index, std::string_view transactionId,
                                  std::string_view state, std::string_view outcome) {
  // Judged on the arguments alone, so a bad pair is refused without taking the lock. The choice of
  // required state below depends on it, as it treats any state other than completedCleanupPending
  // as a rollback.
  if (!IsCleanupPendingPair(state, outcome)) {
    throw WindowsPersistentRecoveryError(persistent_message::kCleanupPendingStateInvalid);
  }
  Transition(index, transactionId, [&](std::optional<Record> record) -> Decision {
    if (!record) {
      throw WindowsPersistentRecoveryError(persistent_message::kTransactionUnavailable);
    }
    // Both fields must match for a repeat; a record in the same state with another outcome falls
    // through and is refused by the required state test.
    if (record->recordState == state && record->verifiedOutcome == outcome) {
      return std::nullopt;
    }
    // Going forward needs commitAccepted and going back needs cancelling. A rollback of a prepared
    // transaction therefore has to call BeginPersistentCancel first, or it is refused here.
    const std::string_view required = state == record_state::kCompletedCleanupPending
                                          ? record_state::kCommitAccepted
                                          : record_state::kCancelling;
    if (record->recordState != required) {
      throw WindowsPersistentRecoveryError(persistent_message::kCleanupPendingTransitionInvalid);
    }
    Record next = WithState(std::move(*record), state);
    next.verifiedOutcome = outcome;
    return next;
  });
}

void RecordPersistentTerminalOutcome(const PersistentTransactionIndex& index, std::string_view transactionId,
                                     std::string_view state, std::string_view outcome) {
  if (!IsTerminalPair(state, outcome)) {
    throw WindowsPersistentRecoveryError(persistent_message::kTerminalStateInvalid);
  }
  Transition(index, transactionId, [&](std::optional<Record> record) -> Decision {
    if (!record) {
      throw WindowsPersistentRecoveryError(persistent_message::kTransactionUnavailable);
    }
    // Once terminal, a record takes only an exact repeat. For example completed with newTarget
    // accepts the same pair again without writing, while manualActionRequired after completed is
    // refused.
    if (IsTerminalRecordState(record->recordState)) {
      if (record->recordState == state && record->verifiedOutcome == outcome) {
        return std::nullopt;
      }
      throw WindowsPersistentRecoveryError(persistent_message::kTerminalStateImmutable);
    }
    // manualActionRequired can be reached from any state that isn't terminal; completed and
    // rolledBack only from their own cleanup pending state, so cleanup can't be skipped.
    const bool allowed = state == record_state::kManualActionRequired ||
                         (state == record_state::kCompleted &&
                          record->recordState == record_state::kCompletedCleanupPending) ||
                         (state == record_state::kRolledBack &&
                          record->recordState == record_state::kRolledBackCleanupPending);
    if (!allowed) {
      throw WindowsPersistentRecoveryError(persistent_message::kTerminalTransitionInvalid);
    }
    Record next = WithState(std::move(*record), state);
    // Overwrites the outcome as well, so a record that goes from completedCleanupPending to
    // manualActionRequired loses its newTarget and reads none.
    next.verifiedOutcome = outcome;
    return next;
  });
}

void RequestPersistentRelaunch(const PersistentTransactionIndex& index, std::string_view transactionId) {
  Transition(index, transactionId, [&](std::optional<Record> record) -> Decision {
    // No install outcome is needed at this point: the request may be stored early and waits as
    // launchPending until the install has ended.
    if (!record || record->recordState == record_state::kManualActionRequired) {
      throw WindowsPersistentRecoveryError(persistent_message::kCannotRequestRelaunch);
    }
    if (record->relaunchState == relaunch_state::kLaunchPending) {
      return std::nullopt;
    }
    // Covers launchAttempting, launched and launchFailed, so a relaunch that was started or
    // finished can't be queued again.
    if (record->relaunchState != relaunch_state::kNotRequested) {
      throw WindowsPersistentRecoveryError(persistent_message::kRelaunchAlreadyDecided);
    }
    record->relaunchState = relaunch_state::kLaunchPending;
    return record;
  });
}

void BeginPersistentRelaunchAttempt(const PersistentTransactionIndex& index, std::string_view transactionId) {
  Transition(index, transactionId, [&](std::optional<Record> record) -> Decision {
    if (!record || !HasTerminalInstallOutcome(*record)) {
      throw WindowsPersistentRecoveryError(persistent_message::kRelaunchNeedsTerminalOutcome);
    }
    // Accepting launchAttempting lets a restarted step pass, but the call gives no sign of whether
    // this run or an earlier one wrote it.
    if (record->relaunchState == relaunch_state::kLaunchAttempting) {
      return std::nullopt;
    }
    if (record->relaunchState != relaunch_state::kLaunchPending) {
      throw WindowsPersistentRecoveryError(persistent_message::kRelaunchAttemptInvalid);
    }
    record->relaunchState = relaunch_state::kLaunchAttempting;
    return record;
  });
}

void RecordPersistentRelaunchOutcome(const PersistentTransactionIndex& index, std::string_view transactionId,
                                     bool launched) {
  const std::string_view result = launched ? relaunch_state::kLaunched : relaunch_state::kLaunchFailed;
  Transition(index, transactionId, [&](std::optional<Record> record) -> Decision {
    if (!record || !HasTerminalInstallOutcome(*record)) {
      throw WindowsPersistentRecoveryError(persistent_message::kRelaunchOutcomeNeedsTerminalOutcome);
    }
    // Only the same result counts as a repeat. After launched, a call with launched false finds
    // neither launchFailed nor launchAttempting and is refused, so the first result stands.
    if (record->relaunchState == result) {
      return std::nullopt;
    }
    if (record->relaunchState != relaunch_state::kLaunchAttempting) {
      throw WindowsPersistentRecoveryError(persistent_message::kRelaunchOutcomeInvalid);
    }
    record->relaunchState = result;
    return record;
  });
}

std::int64_t CountTransientFailureRun(const PersistentTransactionIndex& index,
                                      std::string_view transactionId) {
  // The lock covers the record check, the read of the count and its write, so two runs can't both
  // read 4 and both store 5.
  const PersistentTransactionLock lock = index.lockTransaction(transactionId);
  const std::optional<Record> record = index.readRecord(lock, transactionId);
  if (!record) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionUnavailable);
  }
  const std::int64_t counted = index.readTransientFailureRuns(lock, transactionId);
  if (IsTerminalRecordState(record->recordState)) {
    return counted;
  }
  index.writeTransientFailureRuns(lock, transactionId, counted + 1);
  return counted + 1;
}

int DecidePersistentRecoveryDirection(std::string_view recordState, bool settled, bool matchesNew,
                                      bool matchesOld) noexcept {
  // A settled transaction is answered before the target is looked at, so the two match flags don't
  // matter then.
  if (settled) {
    return 0;
  }
  // Matching both targets or neither says nothing about which one is in place, so the answer is 3
  // for either case.
  if (matchesNew == matchesOld) {
    return 3;
  }
  // The new target in place counts as success only after the commit was accepted: commitAccepted
  // gives 1, while prepared with the same match gives 3.
  if (matchesNew) {
    return recordState == record_state::kCommitAccepted ? 1 : 3;
  }
  // Only the old target matches here. These are the states before cleanup, so prepared gives 2,
  // but completedCleanupPending gives 3 because its recorded newTarget contradicts what was found.
  const bool rollbackAllowed =
      recordState == record_state::kPreparing || recordState == record_state::kPrepared ||
      recordState == record_state::kCommitAccepted || recordState == record_state::kCancelling;
  return rollbackAllowed ? 2 : 3;
}

int ClassifyPersistentRelaunchState(std::string_view relaunchState) {
  if (relaunchState == relaunch_state::kNotRequested) {
    return 0;
  }
  if (relaunchState == relaunch_state::kLaunchPending) {
    return 1;
  }
  if (relaunchState == relaunch_state::kLaunched) {
    return 2;
  }
  // An attempt without a result is classed with a failed one, because the record can't tell
  // whether the launch took place.
  if (relaunchState == relaunch_state::kLaunchAttempting || relaunchState == relaunch_state::kLaunchFailed) {
    return 3;
  }
  throw WindowsPersistentRecoveryError(persistent_message::kRelaunchStateInvalid);
}

void PersistentCleanupPendingAdapter::operator()(transactions::DirectoryRecoveryOutcome outcome) const {
  // Passes the cleanup pending pair of states, so rolled back needs a record in cancelling and
  // rolled forward one in commitAccepted.
  ApplyRecoveryOutcome(context_, transactionId_, outcome, MarkPersistentCleanupPending,
                       record_state::kCompletedCleanupPending, record_state::kRolledBackCleanupPending);
}

void PersistentTerminalOutcomeAdapter::operator()(transactions::DirectoryRecoveryOutcome outcome) const {
  // The record must already be in the matching cleanup pending state, so this adapter's step comes
  // after the one of PersistentCleanupPendingAdapter.
  ApplyRecoveryOutcome(context_, transactionId_, outcome, RecordPersistentTerminalOutcome,
                       record_state::kCompleted, record_state::kRolledBack);
}

}  // namespace hoistwarden::recovery
