#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/native_install_wire_records.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::recovery {

// Tells whoever started the recovery host that it read the record: given the record's ready nonce.
using RecoveryReadinessCallback = std::function<void(const std::string& recoveryReadyNonce)>;

// Opens the record's executor and caller as (pid, start identity); makes a launcher with the caller's
// credentials while the caller still runs (none when it is gone or the capture fails); signals
// readiness; then waits, without a time limit, until the executor and then the caller exited. An
// empty callback raises "autonomous recovery readiness signal is unavailable", a failed wait
// "persistent transaction executor wait failed" or "persistent transaction caller wait failed".
std::unique_ptr<trust::CallerTokenWindowsLauncher> AwaitTransactionProcesses(
    const PersistentTransactionRecord& record, const RecoveryReadinessCallback& readiness,
    bool portablePolicy);

// What a recovery host runs for one transaction: checks its own authority, reads the record (none:
// "helperUnavailable" at once, without waiting or signalling), waits for the executor and the caller,
// resolves the transaction (ResolvePersistentTransaction) and relaunches the application at most once,
// as the resolver that consumed the claim, when the record still waits for its relaunch. An earlier
// attempt ("launchAttempting", "launchFailed"), a claim already consumed without a launch and every
// failure of the relaunch give "relaunchFailure"; a claim another live resolver holds gives
// "recoveryRequired". Reports progress marks 1042 to 1045 as it passes its steps. Failures before the
// resolution propagate, and so does a failed second read of the record after it.
core::NativeInstallRecoveryResultV1 RunAutonomousRecovery(PersistentRecoveryContext& context,
                                                          std::string_view transactionId,
                                                          const RecoveryReadinessCallback& readiness);

}  // namespace hoistwarden::recovery
