// The controller's recovery of an install that an earlier run handed to the updater plugin.
#include <chrono>
#include <cstdint>
#include <exception>

#include "update/channel/native_install_recovery.h"
#include "update/channel/verna_lift_method_channel.h"
#include "update/controller/verna_lift_controller.h"
#include "update/core/update_error.h"
#include "update/core/update_platform.h"
#include "update/io/staging_directory_cleanup.h"

namespace glowmere::update {

namespace {

// The running version is the marker's target: its version and build number, where the marker has
// them; a marker with neither never matches.
bool matchesRecoveredTarget(const DesktopVersionInfo& running, const UpdateInstallRecoveryMarker& marker) {
  std::optional<bool> versionMatches;
  if (marker.updateVersion && !marker.updateVersion->isEmpty()) {
    versionMatches =
        marker.updateVersion == running.versionName() || marker.updateVersion == running.rawVersion();
  }
  std::optional<bool> buildMatches;
  if (marker.updateBuildNumber) {
    buildMatches = marker.updateBuildNumber == running.buildNumber();
  }
  if (versionMatches && buildMatches) {
    return *versionMatches && *buildMatches;
  }
  return versionMatches.value_or(buildMatches.value_or(false));
}

// The helper's answer cannot change any more: the transaction ended one way or another (a transaction
// left to a person never leaves that state), or the helper knows no such transaction.
bool isFinalInstallAnswer(NativeInstallTransactionState state) {
  switch (state) {
    case NativeInstallTransactionState::unknown:
    case NativeInstallTransactionState::completed:
    case NativeInstallTransactionState::cancelled:
    case NativeInstallTransactionState::expired:
    case NativeInstallTransactionState::rolledBack:
    case NativeInstallTransactionState::manualActionRequired:
      return true;
    case NativeInstallTransactionState::prepared:
    case NativeInstallTransactionState::commitAccepted:
      return false;
  }
  return false;
}

// The marker was written at least as long ago as a stage is kept before the sweep takes it. One dated
// as far ahead counts too: a clock set back since then would otherwise keep it for as long again.
bool outlivedItsStage(const UpdateInstallRecoveryMarker& marker, UpdateInstant now) {
  const std::int64_t keptFor = std::chrono::duration_cast<std::chrono::microseconds>(kStaleStageAge).count();
  const std::int64_t createdAt = marker.createdAt.microseconds();
  return createdAt <= now.microseconds() - keptFor || createdAt >= now.microseconds() + keptFor;
}

}  // namespace

QCoro::Task<bool> VernaLiftController::runningVersionIsRecoveredTarget(UpdateInstallRecoveryMarker marker) {
  std::optional<DesktopVersionInfo> running;
  try {
    running = co_await currentVersionInfo();
  } catch (const std::exception&) {
    // Not known here: the helper's answer decides, and the version is read again after it.
    co_return false;
  }
  co_return running&& matchesRecoveredTarget(*running, marker);
}

QCoro::Task<void> VernaLiftController::recoverPendingInstall() {
  const RunningTask running(*this);
  std::optional<UpdateInstallRecoveryMarker> found;
  try {
    found = recoveryStore_.readPendingInstall(kUpdateChannel);
  } catch (...) {
    diagnostics_.record(UpdateDiagnosticLevel::kWarning, QStringLiteral("Recovery marker read failed."),
                        UpdateDiagnosticStage::kInstall, std::current_exception());
    emit stateChanged();
    co_return;
  }
  if (!found) {
    co_return;
  }
  const UpdateInstallRecoveryMarker marker = *found;
  diagnostics_.clear();
  diagnostics_.record(UpdateDiagnosticLevel::kWarning,
                      QStringLiteral("Pending install marker found for %1.")
                          .arg(marker.updateVersion.value_or(QStringLiteral("unknown update"))),
                      UpdateDiagnosticStage::kInstall);
  diagnostics_.record(UpdateDiagnosticLevel::kInfo, QStringLiteral("Recovery started for pending install."),
                      UpdateDiagnosticStage::kInstall);
  // Asking the helper may take an elevation prompt: a running version that is already the marker's
  // target shows the transaction completed without it.
  if (marker.transactionId && !marker.transactionId->isEmpty() &&
      !co_await runningVersionIsRecoveredTarget(marker)) {
    NativeInstallTransactionStatus status;
    std::exception_ptr failure;
    try {
      const auto recovery = std::dynamic_pointer_cast<AtomicAfterExitNativeInstallRecovery>(
          VernaLiftPlatform::instance().nativeInstallRecovery());
      if (!recovery) {
        throw UpdateStateError(QStringLiteral("Windows native recovery must be atomic after caller exit."));
      }
      status = co_await recovery->resolvePendingInstallTransactionAfterExit(*marker.transactionId);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A helper that stays out of reach would keep the marker, and refuse every install, for ever:
      // the marker goes once it is as old as a stage that the sweep takes, and the stage is left to it.
      if (outlivedItsStage(marker, clock_())) {
        diagnostics_.record(
            UpdateDiagnosticLevel::kWarning,
            QStringLiteral("The pending install's status is still unknown after %1 days: its marker is "
                           "cleared and its stage left to the sweep.")
                .arg(std::chrono::duration_cast<std::chrono::days>(kStaleStageAge).count()),
            UpdateDiagnosticStage::kInstall);
        clearPendingRecoveryMarker();
      }
      failRecoveredInstall(marker, QStringLiteral("Could not verify native install transaction status."),
                           marker.appVersion, failure);
      co_return;
    }
    if (status.state == NativeInstallTransactionState::prepared &&
        status.resultCode == NativeInstallTransactionResultCode::recoveryRequired) {
      setState(UpdateInstalling{});
      co_return;
    }
    if (status.state != NativeInstallTransactionState::completed ||
        status.resultCode != NativeInstallTransactionResultCode::succeeded) {
      const bool endedWithoutInstall = status.state == NativeInstallTransactionState::rolledBack ||
                                       status.state == NativeInstallTransactionState::cancelled ||
                                       status.state == NativeInstallTransactionState::expired;
      if (status.resultCode == NativeInstallTransactionResultCode::succeeded && endedWithoutInstall) {
        co_await removeOwnedStage(marker.stagingPath);
      }
      // After a final answer the marker goes even when the stage stays (one changed since it was
      // sealed is never deleted): a marker kept for ever would refuse every later install.
      if (isFinalInstallAnswer(status.state)) {
        clearPendingRecoveryMarker();
      }
      // What it means for the user: no install goes ahead until a person settled the transaction. Only
      // the helper's own verdict says so; a record it could not read refuses no later install.
      const bool leftForAdministrator = status.state == NativeInstallTransactionState::manualActionRequired &&
                                        status.resultCode == NativeInstallTransactionResultCode::rejected;
      // A transaction the helper never took on reads as expired: while another one is left for an
      // administrator, that is the helper's refusal of this install.
      const bool refusedForAnother = status.state == NativeInstallTransactionState::expired &&
                                     status.resultCode == NativeInstallTransactionResultCode::succeeded &&
                                     refusedForNotedTransaction(marker.transactionId);
      if (leftForAdministrator) {
        diagnostics_.record(UpdateDiagnosticLevel::kWarning,
                            QStringLiteral("The install was left for an administrator to settle: until then "
                                           "the install helper refuses every update of this installation."),
                            UpdateDiagnosticStage::kInstall);
        keepAdministratorNote(*marker.transactionId);
      } else if (status.state == NativeInstallTransactionState::rolledBack) {
        // The helper took this transaction on (a transaction it never took on reads as expired): no
        // earlier one left for an administrator held the target.
        dropAdministratorNote();
      }
      failRecoveredInstall(marker, QStringLiteral("Native helper did not confirm a completed install."),
                           marker.appVersion, nullptr, leftForAdministrator || refusedForAnother);
      co_return;
    }
  }
  co_await resolveCompletedInstall(marker);
}

QCoro::Task<void> VernaLiftController::resolveCompletedInstall(UpdateInstallRecoveryMarker marker) {
  const QString unverified = QStringLiteral("Could not verify completed install after relaunch.");
  std::optional<DesktopVersionInfo> running;
  std::exception_ptr failure;
  try {
    running = co_await currentVersionInfo();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure || !running) {
    failRecoveredInstall(marker, unverified, marker.appVersion, failure);
    co_return;
  }
  appVersion_ = formatVersionInfo(*running);
  if (!appVersion_) {
    appVersion_ = marker.appVersion;
  }
  // The transaction is over here (the helper answered it completed, or there is none to ask about):
  // whatever the outcome, the marker goes so that the next check can stage anew.
  dropAdministratorNote();
  if (!matchesRecoveredTarget(*running, marker)) {
    clearPendingRecoveryMarker();
    failRecoveredInstall(marker, QStringLiteral("Pending install did not complete after relaunch."),
                         appVersion_);
    co_return;
  }
  if (!co_await removeOwnedStage(marker.stagingPath)) {
    clearPendingRecoveryMarker();
    failRecoveredInstall(marker, QStringLiteral("Completed install stage cleanup failed."), appVersion_);
    co_return;
  }
  clearPendingRecoveryMarker();
  setState(UpdateIdle{});
}

void VernaLiftController::failRecoveredInstall(const UpdateInstallRecoveryMarker& marker,
                                               const QString& message, std::optional<QString> appVersion,
                                               std::exception_ptr cause, bool leftForAdministrator) {
  const std::exception_ptr failure = std::make_exception_ptr(UpdateStateError(message));
  diagnostics_.record(UpdateDiagnosticLevel::kError, message, UpdateDiagnosticStage::kInstall,
                      cause ? cause : failure);
  auto report = std::make_shared<const UpdateProblemReport>(diagnostics_.buildReport(
      appVersion ? appVersion : marker.appVersion, failure, marker.stagingPath, marker.updateVersion));
  setState(UpdateFailed{failure, std::move(report), leftForAdministrator});
}

void VernaLiftController::clearPendingRecoveryMarker() {
  try {
    recoveryStore_.clearPendingInstall();
    diagnostics_.record(UpdateDiagnosticLevel::kInfo, QStringLiteral("Recovery marker cleared."),
                        UpdateDiagnosticStage::kInstall);
  } catch (...) {
    diagnostics_.record(UpdateDiagnosticLevel::kWarning, QStringLiteral("Recovery marker clear failed."),
                        UpdateDiagnosticStage::kInstall, std::current_exception());
  }
}

}  // namespace glowmere::update
