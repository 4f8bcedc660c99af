#pragma once

#include <functional>
#include <string>

#include "recovery/persistent_records/persistent_transaction_index.h"
#include "transactions/archive_restage.h"
#include "transactions/directory_replacement_transaction.h"
#include "transactions/payload_identity.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// What a prepared directory replacement (protected or portable) replaces, with what and for whom.
struct DirectoryReplacement {
  // The canonical target directory; the restage's payload lies beside it.
  std::string target;
  transactions::ArchiveRestageResult restage;
  std::string transactionId;
  transactions::PayloadIdentity expected;
  const trust::WindowsHelperPolicy& policy;
  // The caller's pidfd, borrowed.
  int caller;
};

// What a cancel runs around its terminal record.
struct RollBackHooks {
  // Once the lock is released, while the record still says rolledBackCleanupPending: removes what the
  // transaction left beside the target, so that a cancel cut short leaves it to the recovery; never throws.
  std::function<void()> removeLeftovers;
  // Once the cancel's outcome is recorded; never throws.
  std::function<void()> afterRolledBack;
};

// The directory transaction's callbacks that carry the persistent record along: cleanup pending once the
// journal is gone, then the terminal outcome once the lock is released.
transactions::PreparedTransactionCallbacks PersistentRecordCallbacks(PersistentTransactionIndex& index,
                                                                     const std::string& transactionId,
                                                                     RollBackHooks rollBack);

}  // namespace hoistwarden::recovery
