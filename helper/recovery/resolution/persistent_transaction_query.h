#pragma once

#include <string_view>

#include "core/native_install_wire_records.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/persistent_transaction_record.h"

namespace hoistwarden::recovery {

// What the application learns of a transaction, without changing anything. An invalid id raises
// "transaction ID is invalid"; under a protected policy the pipe caller must run the application's
// signed program (its refusal propagates). No record answers "manualActionRequired" with
// "helperUnavailable"; a caller that is no generation of the transaction and every other failure
// "manualActionRequired" with "journalCorrupt", both with 64 zeros. Otherwise the record's state, and
// for an unfinished directory replacement its durable journal's, decides the answer.
core::NativeInstallTransactionStatusV1 QueryPersistentTransactionStatus(PersistentRecoveryContext& context,
                                                                        std::string_view transactionId);

// The status of a terminal record: its state, and as result its state too, unless a relaunch was
// wanted and not recorded as launched ("relaunchFailure"). A record that does not encode validly
// raises its error; one that is not "completed" or "rolledBack" "persistent transaction is not terminal".
core::NativeInstallTransactionStatusV1 StatusFromTerminalRecord(const PersistentTransactionRecord& record);

// The status a recovery result reads as.
core::NativeInstallTransactionStatusV1 StatusFromRecoveryResult(
    const core::NativeInstallRecoveryResultV1& result);

}  // namespace hoistwarden::recovery
