/*
 * Runs the recovery inside the host process: it proves the process, resolves the transaction,
 * signals readiness on the way and removes the logon task once the outcome is settled.
 * RunPortableRecoveryHost wraps the work in two callbacks and leaves the decision about the task
 * to RunPortableAutonomousRecovery. Both work on one definition held by reference, which the
 * readiness callback replaces during the resolve.
 */
#include "recovery/portable_recovery/portable_recovery_run.h"

#include <optional>

#include "core/helper_event.h"
#include "recovery/checks/autonomous_recovery_authority.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/portable_endpoint/portable_recovery_process.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "recovery/resolution/autonomous_recovery.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::string_view kResolveUnavailable = "portable autonomous recovery dependency is unavailable";
constexpr std::string_view kPrepareUnavailable = "portable recovery prepare dependency is unavailable";
constexpr std::string_view kManualActionRequired = "manualActionRequired";

// The nonce of a definition whose readiness event nobody waits on: only its task path is used.
const std::string kPlaceholderNonce(43, 'A');

constexpr std::size_t kReadinessSignalled = 46;

}  // namespace

// The code and the outcome must agree: "completed" with "newTarget" is verified, "completed" with
// "oldTarget" is not, and the task then stays unless a manual action was recorded.
bool IsVerifiedPortableOutcome(std::string_view resultCode, std::string_view verifiedOutcome) noexcept {
  return (resultCode == "completed" && verifiedOutcome == "newTarget") ||
         (resultCode == "rolledBack" && verifiedOutcome == "oldTarget") ||
         (resultCode == "relaunchFailure" &&
          (verifiedOutcome == "newTarget" || verifiedOutcome == "oldTarget"));
}

// The task is kept when the outcome is neither verified nor recorded for manual action, and also
// when resolve throws, so its logon trigger can start another attempt.
PortableWindowsRecoveryResolution RunPortableAutonomousRecovery(
    PortableWindowsRecoveryHostController& controller, const PortableRecoveryTaskDefinition& definition,
    const PortableRecoveryResolve& resolve) {
  ValidatePortableRecoveryTaskDefinition(definition);
  if (!resolve) {
    ThrowPortableRecoveryHostError(kResolveUnavailable);
  }
  PortableWindowsRecoveryResolution resolution = resolve();
  if (IsVerifiedPortableOutcome(resolution.resultCode, resolution.verifiedOutcome) ||
      resolution.manualActionRecorded) {
    controller.remove(definition);
  }
  return resolution;
}

std::string RunPortableRecoveryPreparation(std::function<void()> first, std::function<void()> second,
                                           std::function<std::string()> third) {
  // All three steps are checked before the first runs, so a missing one cannot leave the
  // preparation half done. An exception from a step skips those after it.
  if (!first || !second || !third) {
    ThrowPortableRecoveryHostError(kPrepareUnavailable);
  }
  first();
  second();
  return third();
}

void InstallPortableRecoveryHostPolicy() {
  InstallPortableRecoveryHostPolicyCheck(RequirePortableRecoveryHostPolicy);
}

PortableWindowsRecoveryResolution RunPortableRecoveryHost(std::string_view transactionId,
                                                          PortableWindowsRecoveryHostController& controller) {
  const ValidatedPortableRecoveryProcess proven = ValidatePortableRecoveryProcess();
  core::ReportHelperEvent(core::helper_event_row::kHelperScheduled);
  PortableRecoveryTaskDefinition definition =
      BuildPortableRecoveryTaskDefinition(proven.endpoint, transactionId, kPlaceholderNonce);
  InstallPortableRecoveryHostPolicy();
  PersistentRecoveryContext context(proven.policy, platform::CurrentSystemRoots());
  // The real nonce arrives with this callback. Validation in RunPortableAutonomousRecovery has by
  // then passed on the placeholder definition, while its later remove sees the one assigned here.
  const RecoveryReadinessCallback readiness = [&](const std::string& nonce) {
    definition = BuildPortableRecoveryTaskDefinition(proven.endpoint, transactionId, nonce);
    SignalPortableRecoveryReadiness(definition);
    core::ReportHelperProgress(kReadinessSignalled);
  };
  const PortableRecoveryResolve resolve = [&] {
    const core::NativeInstallRecoveryResultV1 result =
        RunAutonomousRecovery(context, transactionId, readiness);
    PortableWindowsRecoveryResolution resolution{result.resultCode, result.verifiedOutcome, false};
    // The result code alone does not release the task: the stored record, read again, must also
    // say manualActionRequired. Without a record the flag stays false and the task stays
    // registered.
    if (result.resultCode == kManualActionRequired) {
      const std::optional<PersistentTransactionRecord> record =
          context.ensureIndex().readRecord(transactionId);
      resolution.manualActionRecorded = record && record->recordState == kManualActionRequired;
    }
    return resolution;
  };
  return RunPortableAutonomousRecovery(controller, definition, resolve);
}

}  // namespace hoistwarden::recovery
