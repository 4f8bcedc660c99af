#include <string>

#include "core/helper_event.h"
#include "core/native_install_wire_records.h"
#include "entry/helper_modes.h"
#include "recovery/persistent_records/persistent_index_leftovers.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/protected_host/task_scheduler_windows_recovery_host_controller.h"
#include "recovery/protected_host/windows_recovery_task_definition.h"
#include "recovery/resolution/autonomous_recovery.h"
#include "trust/protected_helper_policy_load.h"

namespace hoistwarden::entry {
namespace {

// The readiness nonce of the definition kept until the record names the real one: only its task path
// is used before then.
const std::string kPlaceholderReadinessNonce(43, 'A');

}  // namespace

int RunProtectedRecoveryMode(const std::string& transactionId) {
  const trust::TrustedProtectedHelperPolicy trusted =
      trust::LoadProtectedHelperPolicyForRecovery(transactionId);
  core::ReportHelperEvent(core::helper_event_row::kHelperScheduled);
  recovery::RemoveAndLogPersistentIndexLeftovers(platform::CurrentSystemRoots());
  recovery::WindowsRecoveryTaskDefinition kept =
      recovery::BuildRecoveryTaskDefinition(trusted.endpoint, transactionId, kPlaceholderReadinessNonce);
  recovery::PersistentRecoveryContext context(trusted.policy, platform::CurrentSystemRoots());
  // The installing helper waits on the event of the nonce it recorded; the kept definition follows it.
  const recovery::RecoveryReadinessCallback BindProtectedRecoveryHost =
      [&](const std::string& readinessNonce) {
        kept = recovery::BuildRecoveryTaskDefinition(trusted.endpoint, transactionId, readinessNonce);
        recovery::SignalRecoveryReadiness(kept);
      };
  const core::NativeInstallRecoveryResultV1 result =
      recovery::RunAutonomousRecovery(context, transactionId, BindProtectedRecoveryHost);
  // A transaction that still needs recovery keeps its boot task for the next try.
  if (result.resultCode != core::wire_result_code::kRecoveryRequired) {
    recovery::TaskSchedulerWindowsRecoveryHostController().remove(kept);
  }
  return ProtectedRecoveryExitCode(result.resultCode);
}

}  // namespace hoistwarden::entry
