/*
 * Replaces an installed application by running a verified installer, with a persistent record that
 * lets a recovery task take over. prepare sets up the record, the task and the preserved
 * installer; acceptCommit marks the decision; commitAfterExit runs the installer, and it or cancel
 * records how the transaction ended. The journal built in the constructor ties these steps
 * together: the installer run, the checks and the relaunch take their requests from it. The
 * install outcome is recorded before the relaunch, so a failed relaunch does not leave the install
 * itself unrecorded.
 */
#include "recovery/prepared_transactions/windows_inno_prepared_transaction.h"

#include <exception>
#include <utility>

#include "core/failure_event_scope.h"
#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/resolution/at_most_once_relaunch.h"
#include "recovery/resolution/current_generation_run_request.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/helper_policy_services.h"
#include "trust/protected_endpoint_registry.h"
#include "trust/windows_inno_policy_error.h"
#include "trust/windows_relaunch_error.h"

namespace hoistwarden::recovery {
namespace {

using trust::InnoInstalledOutcome;

}  // namespace

// Joins what the request states with what the restage and the executor supply: the installer's
// name comes from the restage, its digest and length from the request. The expectation is taken
// over by move.
trust::WindowsInnoTransactionJournal BuildInnoTransactionJournal(
    std::string_view target, const trust::ProtectedInnoRestage& restage,
    const core::NativeInstallRequestV1& request, trust::ProtectedInnoExpectation expectation,
    const ProtectedTransactionProcesses& executor) {
  trust::WindowsInnoTransactionJournal journal;
  journal.transactionId = request.transactionId;
  journal.packageId = request.packageId;
  journal.targetPath = std::string(target);
  journal.installerLeaf = restage.installerLeaf();
  journal.installerSha256 = request.stage.artifactSha256;
  journal.installerLength = request.stage.artifactLength;
  journal.descriptorSha256 = request.signedDescriptor.canonicalSha256;
  journal.provenanceSha256 = request.stage.provenanceSha256;
  journal.currentVersion = request.currentIdentity.version;
  journal.currentBuildNumber = request.currentIdentity.buildNumber;
  // The running application is the installed one.
  journal.currentExecutableSha256 = request.caller.executableSha256;
  journal.desiredVersion = request.desiredIdentity.version;
  journal.desiredBuildNumber = request.desiredIdentity.buildNumber;
  journal.expectation = std::move(expectation);
  journal.ownerProcessId = executor.executorProcessId;
  journal.ownerProcessStartIdentity = executor.executorStartIdentity;
  // A journal that breaks a rule fails here, before anything is made durable.
  trust::SerializeInnoTransactionJournal(journal);
  return journal;
}

// journal_ is built from target_, restage_ and processes_, so these three must be declared before
// it in the class: members are initialized in declaration order, whatever the order written here.
WindowsInnoPreparedTransaction::WindowsInnoPreparedTransaction(InnoReplacement replacement,
                                                               trust::ProtectedHelperEndpointRecord endpoint,
                                                               std::uint32_t hostTimeoutMilliseconds)
    : target_(std::move(replacement.target)),
      transactionId_(replacement.request.transactionId),
      endpoint_(std::move(endpoint)),
      recoveryHost_(endpoint_, transactionId_, hostTimeoutMilliseconds),
      processes_(ProtectedTransactionProcesses::Capture(replacement.caller)),
      index_(replacement.policy, replacement.caller, true, platform::CurrentSystemRoots()),
      restage_(std::move(replacement.restage)),
      journal_(BuildInnoTransactionJournal(target_, *restage_, replacement.request,
                                           std::move(replacement.expectation), processes_)),
      verifier_(platform::CurrentSystemRoots().registry),
      launcher_(replacement.caller, replacement.policy.portable()) {}

std::string WindowsInnoPreparedTransaction::prepare() {
  core::FailureEventScope outer(protected_inno_row::kPreparation);
  // phase.row names the step under way, so it must change before the call it covers; set
  // afterwards, it would still name the previous step when that call fails.
  core::FailureEventScope phase(protected_inno_row::kJournalValidation);
  // One text is serialized here and then used for the new record, the prepared mark and the return
  // value, so the three cannot differ.
  std::string journalText = trust::SerializeInnoTransactionJournal(journal_);
  phase.row = protected_inno_row::kArtifactVerification;
  // The installer is verified before this method makes anything durable, so a rejected one leaves
  // no endpoint, record or task behind.
  verifier_.verifyInstaller(journal_.runRequest());
  phase.row = protected_inno_row::kEndpointBinding;
  trust::CreateTransactionEndpoint(platform::CurrentSystemRoots().registry, transactionId_, endpoint_);
  phase.row = protected_inno_row::kRecoveryStorage;
  CreatePersistentTransaction(index_, {.transactionId = transactionId_,
                                       .transactionKind = "windowsInno",
                                       .targetPath = target_,
                                       .journal = journalText,
                                       .processes = processes_,
                                       .recoveryReadyNonce = recoveryHost_.readinessNonce()});
  phase.row = protected_inno_row::kRecoveryHost;
  // The record with the host's nonce is in place before the task starts, so a host that runs at
  // once finds its transaction recorded.
  recoveryHost_.start();
  phase.row = protected_inno_row::kActivation;
  MarkPersistentPrepared(index_, transactionId_, journalText);
  // The restaged installer outlives this process for the recovery host.
  restage_->preserve();
  return journalText;
}

void WindowsInnoPreparedTransaction::acceptCommit() {
  AcceptPersistentCommit(index_, transactionId_);
  // Set only after AcceptPersistentCommit returned; if that throws, a later successful cancel
  // still removes the task.
  commitAccepted_ = true;
}

void WindowsInnoPreparedTransaction::commitAfterExit() {
  InnoInstalledOutcome outcome = InnoInstalledOutcome::newTarget;
  std::exception_ptr failure;
  try {
    trust::RunProtectedInnoInstaller(journal_.runRequest(), verifier_, runner_);
  } catch (...) {
    // What the installer reported decides nothing by itself: what is installed now does.
    failure = std::current_exception();
    outcome = observeInstalledOutcome();
  }
  recordInstalledOutcome(outcome);
  relaunchAfterOutcome(outcome);
  // The old version is recorded and, if a relaunch is expected, started again before the error
  // goes out. A run that threw but left newTarget in place returns normally: its exception is
  // dropped.
  if (outcome == InnoInstalledOutcome::oldTarget) {
    if (failure) {
      std::rethrow_exception(failure);
    }
    throw trust::WindowsInnoPolicyError(protected_inno_message::kRolledBack);
  }
}

void WindowsInnoPreparedTransaction::cancel() {
  // Looks at the installation instead of assuming that nothing ran. If newTarget is found, for
  // example, the record becomes manualActionRequired with none, and the call throws without
  // cleaning up the restage or removing the task.
  if (observeInstalledOutcome() != InnoInstalledOutcome::oldTarget) {
    RecordPersistentTerminalOutcome(index_, transactionId_, "manualActionRequired", "none");
    throw trust::WindowsInnoPolicyError(protected_inno_message::kCancellationAmbiguous);
  }
  recordInstalledOutcome(InnoInstalledOutcome::oldTarget);
  // After an accepted commit the task stays: the application may ask it to resolve the transaction.
  if (!commitAccepted_) {
    recoveryHost_.removeQuietly();
  }
}

// Checks the desired and the current generation separately, since a failed check of one does not
// prove that the other is installed.
InnoInstalledOutcome WindowsInnoPreparedTransaction::observeInstalledOutcome() {
  const bool desired = tryVerifyInstalledIdentity(journal_.runRequest());
  const bool current = tryVerifyInstalledIdentity(CurrentGenerationRunRequest(journal_));
  return trust::CombineInnoInstalledOutcome(desired, current);
}

bool WindowsInnoPreparedTransaction::tryVerifyInstalledIdentity(
    const trust::ProtectedInnoRunRequest& request) {
  try {
    verifier_.verifyInstalledIdentity(request);
    return true;
  } catch (const std::exception&) {
    // Not installed as that generation: exactly what this question asks.
    return false;
  }
}

// Writes the cleanup-pending state, cleans up the restage, then writes the terminal state, so a
// stop during the cleanup leaves a record that says it is still open. newTarget gives
// completedCleanupPending, then completed; oldTarget gives cancelling, rolledBackCleanupPending,
// then rolledBack.
void WindowsInnoPreparedTransaction::recordInstalledOutcome(InnoInstalledOutcome outcome) {
  if (outcome == InnoInstalledOutcome::ambiguous) {
    RecordPersistentTerminalOutcome(index_, transactionId_, "manualActionRequired", "none");
    throw trust::WindowsInnoPolicyError(protected_inno_message::kAmbiguous);
  }
  const bool completed = outcome == InnoInstalledOutcome::newTarget;
  if (!completed) {
    // A rollback's cleanup state is reached only from cancelling.
    BeginPersistentCancel(index_, transactionId_);
  }
  const char* verified = completed ? "newTarget" : "oldTarget";
  MarkPersistentCleanupPending(index_, transactionId_,
                               completed ? "completedCleanupPending" : "rolledBackCleanupPending", verified);
  restage_->cleanup();
  RecordPersistentTerminalOutcome(index_, transactionId_, completed ? "completed" : "rolledBack", verified);
}

void WindowsInnoPreparedTransaction::relaunchAfterOutcome(InnoInstalledOutcome outcome) {
  if (!journal_.expectation.relaunchAfterInstall) {
    recoveryHost_.removeQuietly();
    return;
  }
  const PersistentResolverClaim claim = processes_.freshClaim(transactionId_);
  // Zero means that this process holds the claim. A throw from here on leaves the recovery task in
  // place, as its removal is the last statement.
  if (AcquireResolverClaim(index_, claim) != 0) {
    throw trust::WindowsRelaunchError(protected_inno_message::kRelaunchOwnedByAnother);
  }
  // The generation that is installed now is the one started.
  const trust::ProtectedInnoRunRequest request = outcome == InnoInstalledOutcome::newTarget
                                                     ? journal_.runRequest()
                                                     : CurrentGenerationRunRequest(journal_);
  const RelaunchAttempt attempt = RunAtMostOnceRelaunch(
      [this, &claim] { return ConsumeResolverClaim(index_, claim); },
      [this] { BeginPersistentRelaunchAttempt(index_, transactionId_); },
      [this, &request] {
        // Checked again directly before the start: a mismatch throws inside the launch step, so
        // launchInstalled is not reached for a generation that fails the check.
        verifier_.verifyInstalledIdentity(request);
        launchInstalled(request);
      },
      [this](bool launched) { RecordPersistentRelaunchOutcome(index_, transactionId_, launched); });
  if (attempt != RelaunchAttempt::launched) {
    throw trust::WindowsRelaunchError(protected_inno_message::kRelaunchFailed);
  }
  recoveryHost_.removeQuietly();
}

void WindowsInnoPreparedTransaction::launchInstalled(const trust::ProtectedInnoRunRequest& request) {
  if (!LaunchVerifiedInnoProgram(request, launcher_)) {
    throw trust::WindowsRelaunchError(protected_inno_message::kRelaunchFailed);
  }
}

}  // namespace hoistwarden::recovery
