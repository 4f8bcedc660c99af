#pragma once

#include <string_view>

#include "recovery/persistent_records/persistent_transaction_index.h"
#include "transactions/restage_leftover_sweep.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// Whether `index` holds a record of the transaction that is not yet settled (neither completed nor
// rolled back, nor in the cleanup of either): such a transaction may still need its restage objects. A
// record that cannot be read counts as open.
bool HoldsOpenTransaction(const PersistentTransactionIndex& index, std::string_view transactionId) noexcept;

// The open-transaction test of a new restage: asks the index of `policy` for the caller `callerPidfd`
// (borrowed), opened when first asked; an index that cannot be opened keeps every transaction open.
// `policy` must outlive the test.
transactions::RestageTransactionOpen OpenTransactionsOf(const trust::WindowsHelperPolicy& policy,
                                                        int callerPidfd, const platform::SystemRoots& roots);

// Once a transaction of `index` is resolved: removes from the parent of `targetPath` what restages left
// there that no open transaction of the index owns (SweepRestageLeftovers), root's objects for a
// protected index and this process's user's for a portable one, and reports it. A failure is reported
// (event 1015) and leaves the objects for a later sweep; it never changes the resolution.
void SweepRestageLeftoversBeside(const PersistentTransactionIndex& index,
                                 std::string_view targetPath) noexcept;

// For a transaction the context's index holds no record of, whose helper may have died in its restage
// before it wrote one: finds the nearest directory above the program of the context's caller (the
// application, which runs from inside its target) that holds the transaction's restage control record,
// and sweeps it as SweepRestageLeftoversBeside does. Under a protected policy only parents of a
// directory in an install root are looked at, since only such a directory can be a target. Finding no
// such record does nothing; a failure is reported (event 1015) and leaves the objects for a later sweep.
void SweepUnrecordedRestageAboveCaller(PersistentRecoveryContext& context,
                                       std::string_view transactionId) noexcept;

}  // namespace hoistwarden::recovery
