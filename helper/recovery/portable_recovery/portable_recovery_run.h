#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "recovery/portable_endpoint/portable_recovery_task_definition.h"
#include "recovery/portable_recovery/portable_recovery_host_controller.h"

namespace hoistwarden::recovery {

// The outcome of one portable recovery, with what decides whether its task is still needed.
struct PortableWindowsRecoveryResolution {
  std::string resultCode;
  std::string verifiedOutcome;
  // The transaction's record is durably terminal in "manualActionRequired": no later run can do more.
  bool manualActionRecorded = false;
};

using PortableRecoveryResolve = std::function<PortableWindowsRecoveryResolution()>;

// True for ("completed", "newTarget"), ("rolledBack", "oldTarget") and ("relaunchFailure", "newTarget"
// or "oldTarget").
bool IsVerifiedPortableOutcome(std::string_view resultCode, std::string_view verifiedOutcome) noexcept;

// Validates the definition ("portable recovery task definition is invalid"), resolves (an empty `resolve`:
// "portable autonomous recovery dependency is unavailable"; its failure propagates and removes nothing),
// then removes the task when the outcome is verified or the record is terminal in manualActionRequired
// (a failing removal propagates); otherwise the task stays for the user's next logon.
PortableWindowsRecoveryResolution RunPortableAutonomousRecovery(
    PortableWindowsRecoveryHostController& controller, const PortableRecoveryTaskDefinition& definition,
    const PortableRecoveryResolve& resolve);

// Calls `first`, `second` and `third` in turn and returns what `third` returns; an empty one fails with
// "portable recovery prepare dependency is unavailable" before any is called.
std::string RunPortableRecoveryPreparation(std::function<void()> first, std::function<void()> second,
                                           std::function<std::string()> third);

// Makes RequirePortableRecoveryHostPolicy the check autonomous recovery applies to a portable policy.
void InstallPortableRecoveryHostPolicy();

// The run of "--portable-recover-current <txid>": proves the stable copy (event 1000 after it), then runs
// the autonomous recovery of the transaction, which signals the preparer's readiness event with the
// record's nonce (progress mark 1046), and removes the task as RunPortableAutonomousRecovery says.
PortableWindowsRecoveryResolution RunPortableRecoveryHost(std::string_view transactionId,
                                                          PortableWindowsRecoveryHostController& controller);

}  // namespace hoistwarden::recovery
