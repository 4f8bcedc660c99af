/*
 * Runs one portable recovery through the Task Scheduler host controller and turns its result code
 * into an exit code with PortableRecoveryExitCode.
 */
#include "core/failure_event_scope.h"
#include "entry/helper_modes.h"
#include "recovery/portable_recovery/portable_recovery_host_controller.h"
#include "recovery/portable_recovery/portable_recovery_run.h"

namespace hoistwarden::entry {
namespace {

constexpr std::size_t kPortablePreparationFailure = 25;

}  // namespace

int RunPortableRecoveryMode(const std::string& transactionId) {
  // Declared first, so it outlives the controller and spans the whole run.
  core::FailureEventScope failure(kPortablePreparationFailure);
  recovery::TaskSchedulerPortableWindowsRecoveryHostController controller;
  return PortableRecoveryExitCode(recovery::RunPortableRecoveryHost(transactionId, controller).resultCode);
}

}  // namespace hoistwarden::entry
