#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/protected_transaction_processes.h"
#include "transactions/directory_transaction_recovery.h"

namespace hoistwarden::recovery {

// Every move of a record from one state to the next. Each takes the transaction's lock, reads the record
// through the index, applies its rule and writes the record back before the lock is released, so two
// processes never both decide on one stored state. Failures raise WindowsPersistentRecoveryError; the
// index's errors propagate.

// A transaction's first record: its id and kind ("directoryReplace", "windowsInno"), the target, the
// journal, the helper process running it and the caller, and the nonce its recovery host announces
// readiness with.
struct NewPersistentTransaction {
  std::string_view transactionId;
  std::string_view transactionKind;
  std::string_view targetPath;
  std::string_view journal;
  ProtectedTransactionProcesses processes;
  std::string_view recoveryReadyNonce;
};

// Creates the record in "preparing" (exclusive: an existing transaction is refused).
void CreatePersistentTransaction(const PersistentTransactionIndex& index,
                                 const NewPersistentTransaction& transaction);

// These two refuse a repeat.
void MarkPersistentPrepared(const PersistentTransactionIndex& index, std::string_view transactionId,
                            std::string_view journal);
void AcceptPersistentCommit(const PersistentTransactionIndex& index, std::string_view transactionId);

// These accept a repeat of the step already taken without writing, so a restarted recovery step can run
// again.
void BeginPersistentCancel(const PersistentTransactionIndex& index, std::string_view transactionId);
void MarkPersistentCleanupPending(const PersistentTransactionIndex& index, std::string_view transactionId,
                                  std::string_view state, std::string_view outcome);
void RecordPersistentTerminalOutcome(const PersistentTransactionIndex& index, std::string_view transactionId,
                                     std::string_view state, std::string_view outcome);
void RequestPersistentRelaunch(const PersistentTransactionIndex& index, std::string_view transactionId);
void BeginPersistentRelaunchAttempt(const PersistentTransactionIndex& index, std::string_view transactionId);
void RecordPersistentRelaunchOutcome(const PersistentTransactionIndex& index, std::string_view transactionId,
                                     bool launched);

// Counts one more recovery run that a passing failure stopped, on a record that is not terminal, and
// returns the runs counted; a terminal record keeps its count, which is returned. The count is kept
// beside the record, which stays as it is. A missing record: "persistent transaction is unavailable".
std::int64_t CountTransientFailureRun(const PersistentTransactionIndex& index,
                                      std::string_view transactionId);

// 0 nothing to decide (settled), 1 roll forward, 2 roll back, 3 undecidable.
int DecidePersistentRecoveryDirection(std::string_view recordState, bool settled, bool matchesNew,
                                      bool matchesOld) noexcept;

// "notRequested" 0, "launchPending" 1, "launched" 2, "launchAttempting" and "launchFailed" 3.
int ClassifyPersistentRelaunchState(std::string_view relaunchState);

// Directory recovery's outcomes as record transitions: rolled forward is "completedCleanupPending" with
// "newTarget", rolled back "rolledBackCleanupPending" with "oldTarget"; other outcomes do nothing.
class PersistentCleanupPendingAdapter {
 public:
  PersistentCleanupPendingAdapter(PersistentRecoveryContext& context, std::string transactionId)
      : context_(context), transactionId_(std::move(transactionId)) {}
  void operator()(transactions::DirectoryRecoveryOutcome outcome) const;

 private:
  PersistentRecoveryContext& context_;
  std::string transactionId_;
};

// Rolled forward is "completed" with "newTarget", rolled back "rolledBack" with "oldTarget".
class PersistentTerminalOutcomeAdapter {
 public:
  PersistentTerminalOutcomeAdapter(PersistentRecoveryContext& context, std::string transactionId)
      : context_(context), transactionId_(std::move(transactionId)) {}
  void operator()(transactions::DirectoryRecoveryOutcome outcome) const;

 private:
  PersistentRecoveryContext& context_;
  std::string transactionId_;
};

}  // namespace hoistwarden::recovery
