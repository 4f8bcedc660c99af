/*
 * Brings a recovery that may need several attempts to one outcome, using three callables from the
 * caller. Each round runs the attempt first and asks the pacing callable only after a result that
 * may still change, so at least one attempt is made. The relaunch question comes at most once,
 * after the last attempt.
 */
#include "recovery/checks/pending_recovery_coordination.h"

#include <utility>

#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {
namespace {

// Code and outcome must agree: a completed result that verified the old target does not count and
// so never leads to a relaunch.
bool IsVerifiedOutcome(const core::NativeInstallRecoveryResultV1& result) {
  return (result.resultCode == core::wire_result_code::kCompleted &&
          result.verifiedOutcome == verified_outcome::kNewTarget) ||
         (result.resultCode == core::wire_result_code::kRolledBack &&
          result.verifiedOutcome == verified_outcome::kOldTarget);
}

}  // namespace

PendingRecoveryOutcome CoordinatePendingRecovery(
    const std::function<WindowsPersistentRecoveryAttempt()>& attempt, const std::function<bool()>& retry,
    const std::function<bool()>& mayRelaunch) {
  if (!attempt || !retry || !mayRelaunch) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kCoordinationDependencyUnavailable);
  }
  for (;;) {
    WindowsPersistentRecoveryAttempt current = attempt();
    if (!current.retryLater) {
      // Decided before the next statement moves the result away.
      const bool relaunch = IsVerifiedOutcome(current.result) && mayRelaunch();
      return PendingRecoveryOutcome{std::move(current.result), relaunch};
    }
    if (current.result.resultCode != core::wire_result_code::kRecoveryRequired) {
      throw WindowsPersistentRecoveryError(recovery_check_message::kActiveOwnerReturnedTerminal);
    }
    if (!retry()) {
      return PendingRecoveryOutcome{std::move(current.result), false};
    }
  }
}

}  // namespace hoistwarden::recovery
