#pragma once

#include "platform/file_handle.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::transactions {

// Makes the target lock of the transaction `names` describe, below `parent`, for a process that finds
// none: a stale lock-next file of the transaction is deleted first, then the id is written to a new
// lock-next file that is renamed to the lock name without replacing, the parent and its volume flushed
// after each step. Returns the lock, held exclusively. Two processes cannot both make it: the loser's
// rename fails, its file is deleted again and the journal error of the failed step passes.
platform::FileHandle CreateTransactionLock(const platform::FileHandle& parent, const JournalFileNames& names);

}  // namespace hoistwarden::transactions
