#pragma once

#include <functional>
#include <string_view>

#include "core/native_install_wire_records.h"
#include "platform/clock.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::recovery {

// Sends the status to the pipe caller and returns once the caller process has exited.
using PendingRecoveryAcknowledgement = std::function<void(const core::NativeInstallTransactionStatusV1&)>;

// How long a resolution after exit keeps trying while another process still owns the transaction, and
// how long it sleeps between two attempts at most.
inline constexpr std::int64_t kPendingRecoveryRetryMilliseconds = 300000;
inline constexpr std::int64_t kPendingRecoveryRetrySleepMilliseconds = 50;

// Finishes or rolls back a pending install on behalf of the application that asks at its next start,
// then relaunches it at most once. The status (QueryPersistentTransactionStatus) is acknowledged at
// once; when it says "recoveryRequired", the relaunch is requested in the record and the resolver claim
// taken for this process and the caller first, so a claim already consumed is reported before the
// caller leaves ("manualActionRequired" with "journalCorrupt"). After the caller exited, the
// resolution is tried again every 50 ms while another process still owns the transaction, for at most
// 300000 ms on `clock`'s monotonic tick; a verified outcome relaunches through `launcher` (made from
// the pipe caller) once the claim was taken again and consumed. Relaunch failures only change the
// result to "relaunchFailure". An empty acknowledgement raises "pending recovery acknowledgement is
// unavailable", a caller still running after it "pending recovery caller did not exit after
// acknowledgement"; the query's and the coordination's failures propagate.
core::NativeInstallTransactionStatusV1 ResolvePendingInstallAfterExit(
    PersistentRecoveryContext& context, std::string_view transactionId,
    const PendingRecoveryAcknowledgement& acknowledgement, trust::WindowsProcessLauncher& launcher,
    const platform::Clock& clock);

}  // namespace hoistwarden::recovery
