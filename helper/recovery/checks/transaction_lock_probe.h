#pragma once

#include <cstdint>

#include "platform/file_handle.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::recovery {

// What a recovering process found at a transaction's target lock.
struct TransactionLockProbe {
  enum State : std::int32_t {
    absent = 0,    // no lock, and none was made
    bound = 1,     // the lock holds this transaction's id, or was just created for it
    busy = 2,      // another process holds the lock while it was probed
    foreign = 3,   // the lock holds another text of the id's length
    unusable = 4,  // any other content, or the lock could not be opened or read
  };
  std::int32_t state = absent;
  // The lock, held exclusively, for states bound and foreign; empty otherwise.
  platform::FileHandle lock;
  bool created = false;
};

// Probes the target lock of the transaction `names` describe, below `parent`. When there is none and
// `create` is set, makes it (CreateTransactionLock): two recovering processes cannot both make it, and
// the loser finds the winner's lock and compares it. File failures become states; other errors pass.
TransactionLockProbe ProbeTransactionLock(const platform::FileHandle& parent,
                                          const transactions::JournalFileNames& names, bool create);

}  // namespace hoistwarden::recovery
