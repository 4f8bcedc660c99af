#pragma once

#include <optional>

#include "recovery/persistent_records/persistent_transaction_record.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::recovery {

// The durable journal beside the record's target, or none when the transaction has no journal file
// there (any more). Its state is the journal's own.
using BoundDirectoryJournal = std::optional<transactions::WindowsTransactionJournalRecord>;

// Loads the durable journal of the record's directory transaction, repairing an interrupted write as
// the journal does, and proves it is the journal the record was prepared with: the target's parent
// must be the one the prepared journal names ("persistent transaction journal is corrupt or torn"),
// every field but the state must equal the prepared journal's ("persistent transaction journal
// binding changed"), and a state past "prepared" needs a record whose commit was accepted
// ("persistent transaction journal state is not monotonic"). Errors of the journal pass.
BoundDirectoryJournal ReadBoundDirectoryJournal(const PersistentTransactionRecord& record);

}  // namespace hoistwarden::recovery
