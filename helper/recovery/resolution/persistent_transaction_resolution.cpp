#include "recovery/resolution/persistent_transaction_resolution.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "core/text_validators.h"
#include "platform/file_handle.h"
#include "recovery/checks/bound_directory_journal.h"
#include "recovery/checks/completed_swap_probe.h"
#include "recovery/checks/persistent_process_probe.h"
#include "recovery/checks/recovery_caller_identity.h"
#include "recovery/checks/transaction_lock_probe.h"
#include "recovery/checks/transaction_parent.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/current_generation_run_request.h"
#include "recovery/resolution/restage_leftover_cleanup.h"
#include "recovery/resolution/transient_resolution_failure.h"
#include "transactions/directory_transaction_recovery.h"
#include "transactions/file_identity.h"
#include "transactions/process_liveness_checker.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_record.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/protected_inno_restage.h"
#include "trust/protected_inno_runner.h"
#include "trust/protected_inno_verifier.h"
#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::recovery {
namespace {

using Result = core::NativeInstallRecoveryResultV1;
using Record = PersistentTransactionRecord;
namespace outcome = core::verified_outcome;

const std::string kNoJournalDigest(64, '0');

// An outcome the record can end in: the state of its cleanup, its terminal state and the verified
// target.
struct Direction {
  std::string_view cleanupPending;
  std::string_view terminal;
  std::string_view verified;
};
constexpr Direction kForward{record_state::kCompletedCleanupPending, record_state::kCompleted,
                             outcome::kNewTarget};
constexpr Direction kBack{record_state::kRolledBackCleanupPending, record_state::kRolledBack,
                          outcome::kOldTarget};

// One resolution of one record.
class Resolution {
 public:
  Resolution(PersistentRecoveryContext& context, Record record, int callerPidfd, bool* retryLater)
      : context_(context),
        index_(context.ensureIndex()),
        record_(std::move(record)),
        callerPidfd_(callerPidfd),
        retryLater_(retryLater) {}

  Result resolve() {
    const std::string_view current = record_.recordState;
    if (current == record_state::kCompleted || current == record_state::kRolledBack) {
      return finishTerminal();
    }
    if (current == record_state::kCompletedCleanupPending ||
        current == record_state::kRolledBackCleanupPending) {
      return finishCleanupPending(current == record_state::kCompletedCleanupPending ? kForward : kBack);
    }
    if (current == record_state::kManualActionRequired) {
      return result(core::wire_result_code::kManualActionRequired, outcome::kNone);
    }
    return record_.transactionKind == transaction_kind::kWindowsInno ? resolveUnfinishedInstaller()
                                                                     : resolveUnfinishedDirectory();
  }

 private:
  Result result(std::string_view resultCode, std::string_view verified) const {
    return {1, record_.transactionId, std::string(resultCode), std::string(verified), record_.journalSha256};
  }
  Result manualAction() const {
    return result(core::wire_result_code::kManualActionRequired, outcome::kNone);
  }
  Result retryLater() const {
    if (retryLater_ != nullptr) {
      *retryLater_ = true;
    }
    return result(core::wire_result_code::kRecoveryRequired, outcome::kNone);
  }
  const std::string& transactionId() const { return record_.transactionId; }

  // Settled, the transaction needs nothing its restage (or an earlier one) left beside the target any
  // more: that goes before the record turns terminal, so that a run cut short leaves the record for the
  // next run, which removes it then.
  void sweepRestageLeftovers() const { SweepRestageLeftoversBeside(index_, record_.targetPathHint); }

  // Moves the record through its cleanup to its terminal state; `cleanup` removes what is left
  // between the two.
  template <typename Cleanup>
  Result settle(const Direction& direction, Cleanup&& cleanup) {
    MarkPersistentCleanupPending(index_, transactionId(), direction.cleanupPending, direction.verified);
    cleanup();
    sweepRestageLeftovers();
    RecordPersistentTerminalOutcome(index_, transactionId(), direction.terminal, direction.verified);
    return result(direction.terminal, direction.verified);
  }

  // Whether the installer left the target at the identity `request` describes; a refusal is no.
  bool installed(const trust::ProtectedInnoRunRequest& request) const {
    try {
      trust::AuthenticodeProtectedWindowsInnoVerifier(index_.roots().registry)
          .verifyInstalledIdentity(request);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  static void RemoveRestage(const trust::WindowsInnoTransactionJournal& journal) {
    trust::CleanupRecoveredInnoRestage(journal.runRequest().installerPath, journal.installerSha256,
                                       journal.installerLength);
  }

  Result resolveUnfinishedInstaller() {
    const trust::WindowsInnoTransactionJournal journal =
        trust::ParseInnoTransactionJournal(record_.journalCanonical);
    if (IsPersistentExecutorAlive(record_, platform::SystemProcessStartIdentities())) {
      return retryLater();
    }
    // Nothing a dead helper's installer left behind may still write while the identities are read.
    trust::KillLeftoverInnoInstaller(transactionId());
    const bool desired = installed(journal.runRequest());
    const bool previous = installed(CurrentGenerationRunRequest(journal));
    switch (DecidePersistentRecoveryDirection(record_.recordState, false, desired, previous)) {
      case 1:
        return settle(kForward, [&] { RemoveRestage(journal); });
      case 2:
        BeginPersistentCancel(index_, transactionId());
        return settle(kBack, [&] { RemoveRestage(journal); });
      default:
        RecordPersistentTerminalOutcome(index_, transactionId(), record_state::kManualActionRequired,
                                        outcome::kNone);
        return manualAction();
    }
  }

  Result resolveUnfinishedDirectory() {
    const BoundDirectoryJournal durable = ReadBoundDirectoryJournal(record_);
    if (!durable) {
      return resolveWithoutDurableJournal();
    }
    const bool accepted = record_.recordState == record_state::kCommitAccepted;
    trust::AuthenticodeWindowsPayloadVerifier verifier(durable->expectedPayloadIdentity);
    transactions::Win32ProcessLivenessChecker liveness(platform::SystemProcessStartIdentities());
    transactions::DirectoryRecoveryOptions options{
        .targetPath = record_.targetPathHint,
        .transactionId = transactionId(),
        .expectedPayloadIdentity = durable->expectedPayloadIdentity,
        .verifier = verifier,
        .liveness = liveness,
        .rollBackOnly = !accepted,
        .onJournalRemoved = PersistentCleanupPendingAdapter(context_, transactionId()),
        .onLockReleased =
            [this, terminal = PersistentTerminalOutcomeAdapter(context_, transactionId())](
                transactions::DirectoryRecoveryOutcome outcome) {
              sweepRestageLeftovers();
              terminal(outcome);
            },
        .volumeBarrier = true};
    if (!accepted) {
      options.beforeResolve = [this] { BeginPersistentCancel(index_, transactionId()); };
    }
    transactions::DirectoryTransactionRecovery recovery(std::move(options));
    switch (recovery.recover()) {
      case transactions::DirectoryRecoveryOutcome::rolledForward:
        return result(core::wire_result_code::kCompleted, outcome::kNewTarget);
      case transactions::DirectoryRecoveryOutcome::rolledBack:
        return result(core::wire_result_code::kRolledBack, outcome::kOldTarget);
      case transactions::DirectoryRecoveryOutcome::nothingToRecover:
        return resolveWithoutDurableJournal();
      case transactions::DirectoryRecoveryOutcome::retryLater:
        return retryLater();
      case transactions::DirectoryRecoveryOutcome::manualActionRequired:
        RethrowTransientResolutionFailure(recovery.failure());
        break;
    }
    return manualAction();
  }

  // The parent of the record's target, when it is still the one the prepared journal names.
  std::optional<platform::FileHandle> boundParent(
      const transactions::WindowsTransactionJournalRecord& journal) {
    platform::FileHandle parent = OpenTransactionParent(record_.targetPathHint);
    if (!(transactions::QueryFileIdentityRejectingLinks(parent) == journal.parentIdentity)) {
      return std::nullopt;
    }
    return parent;
  }

  static void ReleaseLock(TransactionLockProbe& probe, const platform::FileHandle& parent) {
    transactions::DeleteExactHandle(probe.lock);
    probe.lock.reset();
    transactions::FlushHandle(parent);
    transactions::VolumeDurabilityBarrier(parent);
  }

  Result resolveWithoutDurableJournal() {
    const transactions::WindowsTransactionJournalRecord journal =
        transactions::ParseJournalRecord(record_.journalCanonical);
    const transactions::JournalFileNames names =
        transactions::DeriveJournalFileNames(journal.targetName, transactionId());
    const std::optional<platform::FileHandle> parent = boundParent(journal);
    if (!parent) {
      return manualAction();
    }
    // A lock made here goes again when the rules below leave the transaction to a person. A check that
    // fails with an error leaves it, holding this transaction's id: the transaction goes to a person too
    // (after a passing failure, to the next run, which takes the lock as its own), and the lock keeps
    // installs of the target waiting until the person removed it.
    TransactionLockProbe lock = ProbeTransactionLock(*parent, names, true);
    if (lock.state == TransactionLockProbe::busy) {
      return retryLater();
    }
    if (lock.state != TransactionLockProbe::bound && lock.state != TransactionLockProbe::foreign) {
      return manualAction();
    }
    const bool bound = lock.state == TransactionLockProbe::bound;
    // Short of an accepted commit, with none of its files beside the target, the transaction never moved
    // the target: it rolls back whatever the target holds now, the old installation or what a later
    // transaction put there. Another transaction's lock stays as that transaction has it.
    if (beforeCommit() && !HoldsTransactionFiles(*parent, names) &&
        targetNeverMoved(*parent, journal, bound)) {
      BeginPersistentCancel(index_, transactionId());
      return settle(kBack, [&] {
        if (bound) {
          ReleaseLock(lock, *parent);
        }
      });
    }
    if (bound && record_.recordState == record_state::kCommitAccepted &&
        ProbeCompletedSwap(record_, context_.policy(), true, callerPidfd_, index_.roots()) ==
            CompletedSwap::completed) {
      return settle(kForward, [&] { ReleaseLock(lock, *parent); });
    }
    if (lock.created) {
      ReleaseLock(lock, *parent);
    }
    return manualAction();
  }

  // Whether the target agrees that this transaction never moved it: it is not this transaction's stage,
  // and it is there unless another transaction, which may be moving it, holds its lock.
  bool targetNeverMoved(const platform::FileHandle& parent,
                        const transactions::WindowsTransactionJournalRecord& journal, bool bound) const {
    const std::optional<transactions::FileIdentity> target =
        DirectoryIdentityBelow(parent, journal.targetName);
    return target ? !(*target == journal.stageIdentity) : !bound;
  }

  // Whether the record is still short of an accepted commit: until then the target never moved.
  bool beforeCommit() const {
    const std::string_view state = record_.recordState;
    return state == record_state::kPreparing || state == record_state::kPrepared ||
           state == record_state::kCancelling;
  }

  // The swap or installer run is done; only the last cleanup and the terminal record are missing.
  Result finishCleanupPending(const Direction& direction) {
    try {
      if (record_.transactionKind == transaction_kind::kWindowsInno) {
        if (IsPersistentExecutorAlive(record_, platform::SystemProcessStartIdentities())) {
          return retryLater();
        }
        trust::KillLeftoverInnoInstaller(transactionId());
        const trust::WindowsInnoTransactionJournal journal =
            trust::ParseInnoTransactionJournal(record_.journalCanonical);
        const bool forward = direction.terminal == record_state::kCompleted;
        if (!installed(forward ? journal.runRequest() : CurrentGenerationRunRequest(journal))) {
          return manualAction();
        }
        RemoveRestage(journal);
      } else {
        const transactions::WindowsTransactionJournalRecord journal =
            transactions::ParseJournalRecord(record_.journalCanonical);
        const std::optional<platform::FileHandle> parent = boundParent(journal);
        if (!parent) {
          return result(core::wire_result_code::kRecoveryRequired, outcome::kNone);
        }
        TransactionLockProbe lock = ProbeTransactionLock(
            *parent, transactions::DeriveJournalFileNames(journal.targetName, transactionId()), false);
        if (lock.state == TransactionLockProbe::busy) {
          return retryLater();
        }
        if (lock.state == TransactionLockProbe::unusable) {
          return manualAction();
        }
        // A foreign lock belongs to a later transaction on the target and stays.
        if (lock.state == TransactionLockProbe::bound) {
          ReleaseLock(lock, *parent);
        }
      }
      sweepRestageLeftovers();
      RecordPersistentTerminalOutcome(index_, transactionId(), direction.terminal, direction.verified);
      return result(direction.terminal, direction.verified);
    } catch (const std::exception&) {
      return result(core::wire_result_code::kRecoveryRequired, outcome::kNone);
    }
  }

  // The record is final; only leftovers go, and none of their failures matters.
  Result finishTerminal() {
    const bool completed = record_.recordState == record_state::kCompleted;
    try {
      if (record_.transactionKind == transaction_kind::kWindowsInno) {
        RemoveRestage(trust::ParseInnoTransactionJournal(record_.journalCanonical));
      } else {
        removeSettledLock(completed ? CompletedSwap::completed : CompletedSwap::rolledBack);
      }
    } catch (const std::exception&) {
    }
    sweepRestageLeftovers();
    return result(record_.recordState, completed ? outcome::kNewTarget : outcome::kOldTarget);
  }

  void removeSettledLock(CompletedSwap recorded) {
    const transactions::WindowsTransactionJournalRecord journal =
        transactions::ParseJournalRecord(record_.journalCanonical);
    const std::optional<platform::FileHandle> parent = boundParent(journal);
    if (!parent) {
      return;
    }
    TransactionLockProbe lock = ProbeTransactionLock(
        *parent, transactions::DeriveJournalFileNames(journal.targetName, transactionId()), false);
    if (lock.state == TransactionLockProbe::bound &&
        ProbeCompletedSwap(record_, context_.policy(), true, callerPidfd_, index_.roots()) == recorded) {
      ReleaseLock(lock, *parent);
    }
  }

  PersistentRecoveryContext& context_;
  const PersistentTransactionIndex& index_;
  Record record_;
  int callerPidfd_;
  bool* retryLater_;
};

// Records that a person must act on a transaction that stayed non-terminal; when that write fails, the
// transaction stays for the next recovery instead.
Result RecordManualAction(const PersistentTransactionIndex& index, std::string_view transactionId,
                          Result result) {
  try {
    const std::optional<Record> stored = index.readRecord(transactionId);
    if (stored && !IsTerminalRecordState(stored->recordState)) {
      RecordPersistentTerminalOutcome(index, transactionId, record_state::kManualActionRequired,
                                      outcome::kNone);
    }
  } catch (const std::exception&) {
    result.resultCode = core::wire_result_code::kRecoveryRequired;
  }
  return result;
}

// A run that a passing failure stopped keeps the transaction for the next run, until the runs so
// stopped reach their limit; a count that cannot be written keeps it too.
Result RecordTransientFailure(const PersistentTransactionIndex& index, const Record& record, Result result) {
  Result kept = result;
  kept.resultCode = core::wire_result_code::kRecoveryRequired;
  kept.journalSha256 = record.journalSha256;
  try {
    if (CountTransientFailureRun(index, record.transactionId) < kTransientFailureRunLimit) {
      return kept;
    }
  } catch (const std::exception&) {
    return kept;
  }
  return RecordManualAction(index, record.transactionId, result);
}

}  // namespace

Result ResolvePersistentTransaction(PersistentRecoveryContext& context, std::string_view transactionId,
                                    bool checkCaller, int callerPidfd, bool* retryLater) {
  if (retryLater != nullptr) {
    *retryLater = false;
  }
  if (!core::IsLowercaseUuid4(transactionId)) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionIdInvalid);
  }
  if (checkCaller && !context.policy().portable()) {
    VerifyRecoveryCallerIdentity(context);
  }
  const Result failed{1, std::string(transactionId),
                      std::string(core::wire_result_code::kManualActionRequired), std::string(outcome::kNone),
                      kNoJournalDigest};
  std::optional<Record> record;
  bool runLimitReached = false;
  try {
    record = context.ensureIndex().readRecord(transactionId);
    if (!record) {
      return {1, std::string(transactionId), std::string(core::wire_result_code::kHelperUnavailable),
              std::string(outcome::kNone), kNoJournalDigest};
    }
    if (checkCaller) {
      VerifyRecoveryCallerGeneration(context, *record);
    }
    // A run that counted the last failed run it may was stopped before it left the transaction to a
    // person: that is done now, before anything else.
    runLimitReached =
        !IsTerminalRecordState(record->recordState) &&
        context.ensureIndex().readTransientFailureRuns(transactionId) >= kTransientFailureRunLimit;
  } catch (const std::exception& failure) {
    // A record that could not be read for a passing reason has nowhere to count the run: the next run
    // tries again.
    Result unresolved = failed;
    if (IsTransientResolutionFailure(failure)) {
      unresolved.resultCode = core::wire_result_code::kRecoveryRequired;
    }
    return unresolved;
  }
  if (runLimitReached) {
    return RecordManualAction(context.ensureIndex(), transactionId, failed);
  }
  try {
    const Result result = Resolution(context, *record, callerPidfd, retryLater).resolve();
    if (result.resultCode != core::wire_result_code::kManualActionRequired) {
      return result;
    }
    return RecordManualAction(context.ensureIndex(), transactionId, result);
  } catch (const std::exception& failure) {
    if (IsTransientResolutionFailure(failure)) {
      return RecordTransientFailure(context.ensureIndex(), *record, failed);
    }
    return RecordManualAction(context.ensureIndex(), transactionId, failed);
  }
}

}  // namespace hoistwarden::recovery
