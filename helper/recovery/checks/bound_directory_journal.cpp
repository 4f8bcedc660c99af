/*
 * Reads back the journal beside a transaction's target and accepts it only after tying it to the
 * record: first the directory, then the journal's fields, then its state. The order matters,
 * because loading may repair files and must happen only in a directory already shown to be the
 * right one.
 */
#include "recovery/checks/bound_directory_journal.h"

#include "platform/file_handle.h"
#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/checks/transaction_parent.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "transactions/file_identity.h"
#include "transactions/transaction_journal.h"

namespace hoistwarden::recovery {

using transactions::WindowsTransactionJournalState;

BoundDirectoryJournal ReadBoundDirectoryJournal(const PersistentTransactionRecord& record) {
  const transactions::WindowsTransactionJournalRecord prepared =
      transactions::ParseJournalRecord(record.journalCanonical);
  const transactions::JournalFileNames names =
      transactions::DeriveJournalFileNames(prepared.targetName, record.transactionId);
  const platform::FileHandle parent = OpenTransactionParent(record.targetPathHint);
  // The recorded path may lead to a different directory by now, so the identity decides.
  if (!(transactions::QueryFileIdentityRejectingLinks(parent) == prepared.parentIdentity)) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kJournalCorruptOrTorn);
  }
  transactions::WindowsTransactionJournal journal(parent, names);
  BoundDirectoryJournal durable = journal.loadDurable();
  if (!durable) {
    return durable;
  }
  if (!durable->sameAuthorityAs(prepared)) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kJournalBindingChanged);
  }
  // A journal still in the prepared state passes with any record state; one that has moved on
  // passes only with kCommitAccepted.
  if (durable->state != WindowsTransactionJournalState::prepared &&
      record.recordState != record_state::kCommitAccepted) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kJournalStateNotMonotonic);
  }
  return durable;
}

}  // namespace hoistwarden::recovery
