/*
 * Maps four points in the life of a directory transaction to record updates, two for each way it
 * can end: a commit goes from completedCleanupPending to completed with newTarget, a cancel from
 * rolledBackCleanupPending to rolledBack with oldTarget.
 */
#include "recovery/prepared_transactions/directory_replacement.h"

#include <utility>

#include "recovery/persistent_records/persistent_transaction_transitions.h"

namespace hoistwarden::recovery {

// The callbacks hold index and transactionId by reference, so both must outlive them; the hooks
// are moved in. Both hooks must be set, as they are called without a test for empty.
transactions::PreparedTransactionCallbacks PersistentRecordCallbacks(PersistentTransactionIndex& index,
                                                                     const std::string& transactionId,
                                                                     RollBackHooks rollBack) {
  return {
      .onCommitJournalRemoved =
          [&index, &transactionId] {
            MarkPersistentCleanupPending(index, transactionId, "completedCleanupPending", "newTarget");
          },
      .onCommitLockReleased =
          [&index, &transactionId] {
            RecordPersistentTerminalOutcome(index, transactionId, "completed", "newTarget");
          },
      .onCancelJournalRemoved =
          [&index, &transactionId] {
            MarkPersistentCleanupPending(index, transactionId, "rolledBackCleanupPending", "oldTarget");
          },
      .onCancelLockReleased =
          [&index, &transactionId, rollBack = std::move(rollBack)] {
            rollBack.removeLeftovers();
            RecordPersistentTerminalOutcome(index, transactionId, "rolledBack", "oldTarget");
            rollBack.afterRolledBack();
          },
  };
}

}  // namespace hoistwarden::recovery
