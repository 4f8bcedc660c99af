/*
 * Translates records, durable journals and recovery results into the status the application
 * receives. A query validates the id and the caller first, then reads the record; terminal records
 * are answered from the record alone, while an unfinished directory replacement also consults its
 * journal on disk. Identity refusals reach the caller as exceptions, but failures from the record
 * read onwards become a status, so a damaged record still gets an answer.
 */
#include "recovery/resolution/persistent_transaction_query.h"

#include <exception>
#include <optional>
#include <string>

#include "core/text_validators.h"
#include "recovery/checks/bound_directory_journal.h"
#include "recovery/checks/recovery_caller_identity.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/recovery_resolution_messages.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::recovery {
namespace {

using Status = core::NativeInstallTransactionStatusV1;
namespace wire_state = core::wire_transaction_state;

Status MakeStatus(std::string_view transactionId, std::string_view state, std::string_view resultCode,
                  std::string journalSha256 = std::string(64, '0')) {
  return {1, std::string(transactionId), std::string(state), std::string(resultCode),
          std::move(journalSha256)};
}

// An unfinished directory replacement reads as the state its durable journal reached.
std::string_view DirectoryJournalState(const PersistentTransactionRecord& record) {
  const BoundDirectoryJournal journal = ReadBoundDirectoryJournal(record);
  if (!journal) {
    // Without a durable journal there is no sign of progress, so the earliest state is reported.
    return wire_state::kPrepared;
  }
  switch (journal->state) {
    case transactions::WindowsTransactionJournalState::prepared:
      return wire_state::kPrepared;
    case transactions::WindowsTransactionJournalState::backupCreated:
      return wire_state::kBackupCreated;
    // A completed journal still reads as activated: the record is not terminal here, so its
    // cleanup and final entry are outstanding.
    case transactions::WindowsTransactionJournalState::targetActivated:
    case transactions::WindowsTransactionJournalState::completed:
      return wire_state::kTargetActivated;
    case transactions::WindowsTransactionJournalState::manualActionRequired:
      break;
  }
  return wire_state::kManualActionRequired;
}

// Yields a state and a result code that agree: manual action in one means manual action in the
// other, and every other unfinished state asks for recovery.
Status StatusOfRecord(const PersistentTransactionRecord& record) {
  const std::string_view current = record.recordState;
  if (current == record_state::kCompleted || current == record_state::kRolledBack) {
    return StatusFromTerminalRecord(record);
  }
  // Stays in force for installer runs, which have no directory journal to refine it, and for a
  // rollback awaiting cleanup, where the journal is deliberately not consulted. Both answer
  // "prepared" with "recoveryRequired".
  std::string_view state = wire_state::kPrepared;
  if (current == record_state::kManualActionRequired) {
    state = wire_state::kManualActionRequired;
  } else if (current == record_state::kCompletedCleanupPending) {
    state = wire_state::kTargetActivated;
  } else if (current != record_state::kRolledBackCleanupPending &&
             record.transactionKind == transaction_kind::kDirectoryReplace) {
    state = DirectoryJournalState(record);
  }
  const std::string_view resultCode = state == wire_state::kManualActionRequired
                                          ? core::wire_result_code::kManualActionRequired
                                          : core::wire_result_code::kRecoveryRequired;
  return MakeStatus(record.transactionId, state, resultCode, record.journalSha256);
}

}  // namespace

Status QueryPersistentTransactionStatus(PersistentRecoveryContext& context, std::string_view transactionId) {
  // The id and identity checks stand outside the try block so that their errors propagate instead
  // of reading as a corrupt journal.
  if (!core::IsLowercaseUuid4(transactionId)) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionIdInvalid);
  }
  if (!context.policy().portable()) {
    VerifyRecoveryCallerIdentity(context);
  }
  try {
    const std::optional<PersistentTransactionRecord> record = context.ensureIndex().readRecord(transactionId);
    if (!record) {
      return MakeStatus(transactionId, wire_state::kManualActionRequired,
                        core::wire_result_code::kHelperUnavailable);
    }
    // Needs the record, so it can only run here; a refusal is caught below and answered without
    // disclosing the record's state or digest.
    VerifyRecoveryCallerGeneration(context, *record);
    return StatusOfRecord(*record);
  } catch (const std::exception&) {
    return MakeStatus(transactionId, wire_state::kManualActionRequired,
                      core::wire_result_code::kJournalCorrupt);
  }
}

Status StatusFromTerminalRecord(const PersistentTransactionRecord& record) {
  // The encoded text is dropped: the call is made for the error it raises on an invalid record.
  EncodePersistentTransactionRecord(record);
  if (record.recordState != record_state::kCompleted && record.recordState != record_state::kRolledBack) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kNotTerminal);
  }
  // A rolled back record whose relaunch was requested but not recorded as launched keeps the state
  // "rolledBack" and gets the result "relaunchFailure".
  const bool relaunchSettled = record.relaunchState == relaunch_state::kLaunched ||
                               record.relaunchState == relaunch_state::kNotRequested;
  return MakeStatus(
      record.transactionId, record.recordState,
      relaunchSettled ? std::string_view(record.recordState) : core::wire_result_code::kRelaunchFailure,
      record.journalSha256);
}

// The result code passes through unchanged and only the state is derived. Codes not listed, such
// as "recoveryRequired", read as "prepared", meaning the transaction is still open.
Status StatusFromRecoveryResult(const core::NativeInstallRecoveryResultV1& result) {
  std::string_view state = wire_state::kPrepared;
  if (result.resultCode == core::wire_result_code::kCompleted) {
    state = wire_state::kCompleted;
  } else if (result.resultCode == core::wire_result_code::kRolledBack) {
    state = wire_state::kRolledBack;
  } else if (result.resultCode == core::wire_result_code::kManualActionRequired ||
             result.resultCode == core::wire_result_code::kHelperUnavailable) {
    state = wire_state::kManualActionRequired;
  }
  return MakeStatus(result.transactionId, state, result.resultCode, result.journalSha256);
}

}  // namespace hoistwarden::recovery
