#pragma once

#include <string_view>

#include "core/native_install_wire_records.h"
#include "recovery/resolution/autonomous_recovery.h"

namespace hoistwarden::recovery {

// RunAutonomousRecovery from the point where the host's authority was proven: what it does after the
// mark 1042. Internal to the recovery host and its tests: it checks no authority of its own, so no
// entry may reach it but through RunAutonomousRecovery.
core::NativeInstallRecoveryResultV1 RecoverAuthorizedTransaction(PersistentRecoveryContext& context,
                                                                 std::string_view transactionId,
                                                                 const RecoveryReadinessCallback& readiness);

}  // namespace hoistwarden::recovery
