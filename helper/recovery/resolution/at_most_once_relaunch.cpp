/*
 * Starts the application again after a recovery, at most once, and only a program that matches the
 * recovered outcome. RunAtMostOnceRelaunch knows nothing of programs: it fixes the order of
 * permission, durable attempt, launch and recorded outcome, and its caller supplies the steps.
 * RelaunchResolvedApplication serves as the launch step and picks the installer or the directory
 * path by transaction kind. Both reduce the result to new target or old target, verify the
 * matching program and raise if it does not fit, which the attempt logic turns into a failed
 * launch.
 */
#include "recovery/resolution/at_most_once_relaunch.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/helper_locator_path.h"
#include "platform/file_handle.h"
#include "platform/path_walk_calls.h"
#include "platform/test_build_hooks.h"
#include "recovery/checks/completed_swap_probe.h"
#include "recovery/checks/recovery_caller_identity.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/current_generation_run_request.h"
#include "recovery/resolution/recovery_resolution_messages.h"
#include "transactions/transaction_journal_record.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/protected_inno_verifier.h"
#include "trust/retained_executable_identity.h"
#include "trust/verified_relaunch_plan.h"
#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::recovery {
namespace {

namespace outcome = core::verified_outcome;
namespace result_code = core::wire_result_code;

// Code and outcome must match as a pair: completed with oldTarget fits neither relaunch case and
// is refused.
bool Is(const core::NativeInstallRecoveryResultV1& result, std::string_view code, std::string_view verified) {
  return result.resultCode == code && result.verifiedOutcome == verified;
}

// The program at `relativePath` below `installedDirectory`, opened without following a link on the
// way, with its final path and the identity of the open file; none when it cannot be opened so.
struct OpenedProgram {
  // The handle travels with the identity taken from it, so callers can launch the very file they
  // checked; the struct must outlive the launch call.
  platform::FileHandle file;
  std::string finalPath;
  trust::RetainedExecutableIdentity identity;
};

std::optional<OpenedProgram> OpenInstalledProgram(const std::string& installedDirectory,
                                                  const std::string& relativePath) {
  try {
    const std::filesystem::path installed(installedDirectory);
    // The walk starts at the parent of the installation, so the installation directory itself is
    // also opened as a step below it. For "/opt/app" the parent is "/opt" and the first step
    // "app".
    const platform::FileHandle parent = trust::OpenApplicationParent(installed.parent_path().string());
    OpenedProgram program;
    program.file = trust::OpenPayloadExecutable(parent, installed.filename().string(), relativePath);
    if (platform::FinalPathOfDescriptor(program.file.descriptor(), program.finalPath) != 0) {
      return std::nullopt;
    }
    program.identity = trust::CaptureExecutableIdentity(program.file.descriptor(), program.finalPath);
    return program;
  } catch (const std::exception&) {
    // Missing, a link on the way or unreadable: each caller refuses with its own error.
    return std::nullopt;
  }
}

void RelaunchDirectoryTarget(const PersistentTransactionRecord& record,
                             const core::NativeInstallRecoveryResultV1& result,
                             const trust::WindowsHelperPolicy& policy,
                             trust::WindowsProcessLauncher& launcher, const platform::SystemRoots& roots) {
  const transactions::WindowsTransactionJournalRecord journal =
      transactions::ParseJournalRecord(record.journalCanonical);
  const transactions::PayloadIdentity& expected = journal.expectedPayloadIdentity;
  if (Is(result, result_code::kCompleted, outcome::kNewTarget)) {
    trust::AuthenticodeWindowsPayloadVerifier verifier(expected);
    trust::VerifiedRelaunchPlan(expected, verifier, launcher).VerifyRelaunchExecutable(record.targetPathHint);
    return;
  }
  // The recorded result is not enough for the old installation: the probe must also find the swap
  // rolled back on disk. It runs only when the pair already matches, and both refusals share one
  // error.
  if (!Is(result, result_code::kRolledBack, outcome::kOldTarget) ||
      ProbeCompletedSwap(record, policy, false, -1, roots) != CompletedSwap::rolledBack) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kTopologyNotRelaunchable);
  }
  const std::string joined =
      (std::filesystem::path(record.targetPathHint) / expected.executableRelativePath).native();
  const std::optional<OpenedProgram> program =
      OpenInstalledProgram(record.targetPathHint, expected.executableRelativePath);
  // The test for a missing program must come first, since the others dereference it. The signer
  // test can itself raise when the policy's signer value is not strict UTF-8; that error passes
  // through unchanged.
  if (!program || !RecoveryCallerSignerAllowed(program->identity, policy) ||
      core::NormalizeHelperLocatorPath(program->finalPath) != core::NormalizeHelperLocatorPath(joined) ||
      !trust::ExecutableIdentityMatchesPath(joined, program->identity)) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kRolledBackIdentityChanged);
  }
  launcher.launch(program->finalPath, program->file.descriptor());
}

void RelaunchInstallerTarget(const PersistentTransactionRecord& record,
                             const core::NativeInstallRecoveryResultV1& result,
                             trust::WindowsProcessLauncher& launcher, const platform::SystemRoots& roots) {
  const trust::WindowsInnoTransactionJournal journal =
      trust::ParseInnoTransactionJournal(record.journalCanonical);
  // Checked before the outcome, so a journal without a relaunch request gives this error whatever
  // the result says.
  if (!journal.expectation.relaunchAfterInstall) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kInnoRelaunchNotRequested);
  }
  // The request describes the build that should now be installed: the journal's own run after
  // completion, the generation that was current before it after a rollback.
  trust::ProtectedInnoRunRequest request;
  if (Is(result, result_code::kCompleted, outcome::kNewTarget)) {
    request = journal.runRequest();
  } else if (Is(result, result_code::kRolledBack, outcome::kOldTarget)) {
    request = CurrentGenerationRunRequest(journal);
  } else {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kInnoOutcomeNotRelaunchable);
  }
  trust::AuthenticodeProtectedWindowsInnoVerifier(roots.registry).verifyInstalledIdentity(request);
  // The program is opened and its digest compared once more here, because the file could change
  // after the identity check above. A mismatch ends with the same error as an unsuitable outcome.
  if (!LaunchVerifiedInnoProgram(request, launcher)) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kInnoOutcomeNotRelaunchable);
  }
}

}  // namespace

bool LaunchVerifiedInnoProgram(const trust::ProtectedInnoRunRequest& request,
                               trust::WindowsProcessLauncher& launcher) {
  // The program is started from the descriptor checked here, which must still be the verified build.
  const std::optional<OpenedProgram> program =
      OpenInstalledProgram(request.targetPath, request.expectation.installedExecutableRelativePath);
  if (!program || !program->identity.authenticodeTrusted ||
      program->identity.sha256 != request.expectation.installedExecutableSha256) {
    return false;
  }
  launcher.launch(program->finalPath, program->file.descriptor());
  return true;
}

RelaunchAttempt RunAtMostOnceRelaunch(std::function<bool()> mayRelaunch, std::function<void()> beginAttempt,
                                      std::function<void()> launch,
                                      std::function<void(bool launched)> recordOutcome) {
  // All four steps are checked before the first one runs, so an empty callback cannot surface
  // after the claim has been consumed.
  if (!mayRelaunch || !beginAttempt || !launch || !recordOutcome) {
    throw WindowsPersistentRecoveryError(recovery_resolution_message::kRelaunchDependencyUnavailable);
  }
  // Declining leaves the record untouched: neither an attempt nor an outcome is written.
  if (!mayRelaunch()) {
    return RelaunchAttempt::notAttempted;
  }
  // Dying at this point leaves a consumed claim and no recorded attempt, a state later resolvers
  // must also treat as final.
  platform::CrashAtTestCheckpoint(platform::TestCrashCheckpoint::claimConsumed);
  beginAttempt();
  try {
    launch();
  } catch (const std::exception&) {
    // Exceptions not derived from std::exception skip this and leave the attempt without an
    // outcome.
    recordOutcome(false);
    return RelaunchAttempt::launchFailed;
  }
  // Kept outside the try block: if writing the outcome fails, a program that did start is not
  // recorded as a failed launch.
  recordOutcome(true);
  return RelaunchAttempt::launched;
}

void RelaunchResolvedApplication(const PersistentTransactionRecord& record,
                                 const core::NativeInstallRecoveryResultV1& result,
                                 const trust::WindowsHelperPolicy& policy,
                                 trust::WindowsProcessLauncher& launcher,
                                 const platform::SystemRoots& roots) {
  if (record.transactionKind == transaction_kind::kWindowsInno) {
    RelaunchInstallerTarget(record, result, launcher, roots);
    return;
  }
  RelaunchDirectoryTarget(record, result, policy, launcher, roots);
}

}  // namespace hoistwarden::recovery
