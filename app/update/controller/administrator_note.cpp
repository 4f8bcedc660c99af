// The controller's note of an install that the install helper left for an administrator. The helper
// refuses every later install of that installation without an answer (it ends before its ready frame):
// the note lets the application show that refusal for what it is until an install shows the target
// settled.
#include <exception>
#include <optional>
#include <string_view>

#include "channel/verna_lift_error_code.h"
#include "update/channel/verna_lift_channel_errors.h"
#include "update/controller/verna_lift_controller.h"

namespace glowmere::update {

namespace {

// The plugin reported that the helper ended before it answered the install.
bool helperEndedUnanswered(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const VernaLiftPlatformError& error) {
    return error.code() == QString::fromUtf8(runner::verna_lift_error_code::kHelperExited.data(),
                                             runner::verna_lift_error_code::kHelperExited.size());
  } catch (...) {
    // Any other failure is not the helper's refusal.
    return false;
  }
}

}  // namespace

void VernaLiftController::keepAdministratorNote(const QString& transactionId) {
  try {
    recoveryStore_.writeAdministratorNote(transactionId);
  } catch (...) {
    diagnostics_.record(UpdateDiagnosticLevel::kWarning, QStringLiteral("Administrator note write failed."),
                        UpdateDiagnosticStage::kInstall, std::current_exception());
  }
}

void VernaLiftController::dropAdministratorNote() {
  try {
    recoveryStore_.clearAdministratorNote();
  } catch (...) {
    diagnostics_.record(UpdateDiagnosticLevel::kWarning, QStringLiteral("Administrator note removal failed."),
                        UpdateDiagnosticStage::kInstall, std::current_exception());
  }
}

bool VernaLiftController::refusedForAdministrator(std::exception_ptr failure) {
  return helperEndedUnanswered(failure) && refusedForNotedTransaction(std::nullopt);
}

bool VernaLiftController::pendingInstallHeldForAdministrator() {
  const std::optional<QString> transactionId = notedTransaction();
  if (!transactionId) {
    return false;
  }
  diagnostics_.record(UpdateDiagnosticLevel::kWarning,
                      QStringLiteral("The install waits for the pending install that the install helper "
                                     "refused while an earlier install (%1) is left for an administrator to "
                                     "settle; once it is settled, a restart of the application lets updates "
                                     "through.")
                          .arg(*transactionId),
                      UpdateDiagnosticStage::kInstall);
  return true;
}

std::optional<QString> VernaLiftController::notedTransaction() {
  try {
    return recoveryStore_.readAdministratorNote();
  } catch (...) {
    diagnostics_.record(UpdateDiagnosticLevel::kWarning, QStringLiteral("Administrator note read failed."),
                        UpdateDiagnosticStage::kInstall, std::current_exception());
    return std::nullopt;
  }
}

bool VernaLiftController::refusedForNotedTransaction(const std::optional<QString>& ownTransactionId) {
  const std::optional<QString> transactionId = notedTransaction();
  if (!transactionId || transactionId == ownTransactionId) {
    return false;
  }
  diagnostics_.record(UpdateDiagnosticLevel::kWarning,
                      QStringLiteral("The install helper refused the install because an earlier install (%1) "
                                     "was left for an administrator to settle; see the system log "
                                     "(VernaLift.InstallHelper.ProtocolV1).")
                          .arg(*transactionId),
                      UpdateDiagnosticStage::kInstall);
  return true;
}

}  // namespace glowmere::update
