#pragma once

#include <string_view>

#include "core/native_install_wire_records.h"
#include "recovery/persistent_records/persistent_transaction_index.h"

namespace hoistwarden::recovery {

// Decides a transaction from its record, its journals and the disk, and records the decision: a
// terminal record only loses its leftovers and reports its outcome; a record whose swap or installer
// run is done gets its last cleanup and its terminal outcome; an unfinished one is rolled forward when
// its commit was accepted and the target provably holds the new payload, rolled back when the target
// provably holds the old installation, left as "recoveryRequired" while its executor runs or its target
// is locked (then `retryLater`, when given, is set), and recorded "manualActionRequired" otherwise.
//
// A manualActionRequired result never leaves the record in a non-terminal state, where no recovery
// host would ever come back to it: the record is moved to "manualActionRequired" first, and when that
// write fails the result is "recoveryRequired" instead, so the host's task stays registered.
//
// An invalid id raises "transaction ID is invalid"; with `checkCaller`, the context's pipe caller must
// be the application (protected policy; its refusal propagates) and a generation of the transaction
// (a refusal gives manualActionRequired, the record unchanged). `callerPidfd` (or -1) is the caller the
// uninstall entry of an old installation is looked up for. Every other failure gives
// "manualActionRequired" with 64 zeros as journal digest.
core::NativeInstallRecoveryResultV1 ResolvePersistentTransaction(PersistentRecoveryContext& context,
                                                                 std::string_view transactionId,
                                                                 bool checkCaller, int callerPidfd,
                                                                 bool* retryLater);

}  // namespace hoistwarden::recovery
