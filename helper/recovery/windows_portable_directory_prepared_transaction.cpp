/*
 * Carries a portable directory replacement from preparation to commit or cancel, keeping a
 * persistent record beside the directory transaction's own journal. Construction captures the
 * processes and wires the payload verifier, directory transaction and relaunch plan to one
 * another. prepare() then creates the record, starts a recovery host and prepares the directory;
 * after that either acceptCommit() and commitAfterExit() follow, or cancel(). The record in index_
 * and the state in directory_ describe the same transaction id, so the methods update them in a
 * set order. The recovery task is removed through one quiet helper that several paths share.
 */
#include "recovery/windows_portable_directory_prepared_transaction.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "recovery/directory_commit_relaunch.h"
#include "recovery/persistent_transaction_transitions.h"
#include "recovery/portable_recovery_run.h"
#include "recovery/portable_transaction_locator.h"
#include "trust/helper_policy_services.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::size_t kPortableHostFailureRow = 18;
constexpr std::size_t kRecoveryStorageFailureRow = 22;
constexpr std::size_t kCallerIdentityFailureRow = 27;
constexpr std::size_t kTargetRequestFailureRow = 30;
constexpr std::size_t kTargetMarkerFailureRow = 35;

// A function instead of a bare initializer, so that a FailureEventScope can cover exactly this
// step of the constructor's initializer list. CaptureProcesses does the same.
PortableRecoveryTaskDefinition BuildTask(const PortableRecoveryEndpoint& endpoint,
                                         std::string_view transactionId, std::string_view readinessNonce) {
  const core::FailureEventScope scope(kPortableHostFailureRow);
  return BuildPortableRecoveryTaskDefinition(endpoint, transactionId, readinessNonce);
}

ProtectedTransactionProcesses CaptureProcesses(int caller) {
  const core::FailureEventScope scope(kCallerIdentityFailureRow);
  return ProtectedTransactionProcesses::Capture(caller);
}

}  // namespace

// Members are initialized in the order the class declares them, and many depend on earlier ones:
// task_ needs the endpoint, id and nonce, verifier_ needs restage_ and targetName_, and
// directoryOptions() reads most of the rest. replacement.expected is moved into relaunchPlan_ last
// because verifier_ and directory_ still read it. Target "/home/u/app" gives the name "app" and
// the parent "/home/u"; with a trailing slash the name would be empty.
WindowsPortableDirectoryPreparedTransaction::WindowsPortableDirectoryPreparedTransaction(
    DirectoryReplacement replacement, PortableRecoveryEndpoint endpoint,
    std::uint32_t hostTimeoutMilliseconds)
    : target_(std::move(replacement.target)),
      targetName_(std::filesystem::path(target_).filename().string()),
      transactionId_(std::move(replacement.transactionId)),
      policy_(replacement.policy),
      endpoint_(std::move(endpoint)),
      readinessNonce_(trust::GenerateSecureReadyToken()),
      task_(BuildTask(endpoint_, transactionId_, readinessNonce_)),
      hostTimeoutMilliseconds_(hostTimeoutMilliseconds),
      processes_(CaptureProcesses(replacement.caller)),
      caller_(replacement.caller),
      index_(policy_, replacement.caller, true),
      restage_(std::move(replacement.restage)),
      // The restage sealed this very payload a moment ago, root-owned (or the caller's own): its
      // measurements stand until the payload is activated, when it is read once more in full.
      verifier_(replacement.expected, {restage_.measuredContents(), targetName_}),
      targetParent_(transactions::PinDirectoryPath(std::filesystem::path(target_).parent_path().string())),
      directory_(directoryOptions(replacement.expected)),
      relaunchPlan_(std::move(replacement.expected), verifier_, launcher_) {}

// Called from the initializer list, so it may use only members declared before directory_. The two
// lambdas capture this and run later, which ties the options to the object's address.
transactions::DirectoryTransactionOptions WindowsPortableDirectoryPreparedTransaction::directoryOptions(
    const transactions::PayloadIdentity& expected) {
  // No flush hook: the same-user transaction takes no volume barrier around its lock.
  return {
      .targetParent = targetParent_,
      .targetName = targetName_,
      .stageRoot = restage_.rootAuthority(),
      .transactionId = transactionId_,
      .ownerProcessId = processes_.executorProcessId,
      .expectedPayloadIdentity = expected,
      .verifier = verifier_,
      .callbacks = PersistentRecordCallbacks(index_, transactionId_, [this] { removeRecoveryTaskQuietly(); }),
      .ownerStartIdentity = processes_.executorStartIdentity,
      // The restage's control record and archive copy go once the journal holds the payload.
      .beforeStageMove = [this] { restage_.release(); },
  };
}

// Hands three steps to RunPortableRecoveryPreparation: record, recovery host, directory. The
// lambdas share one scope by reference and set its row before each action, so a failure is
// attributed to the action that raised it. The initial journal is taken beforehand because the
// first step stores it in the record.
std::string WindowsPortableDirectoryPreparedTransaction::prepare() {
  core::FailureEventScope scope(kTargetRequestFailureRow);
  const std::string initialJournal = directory_.initialJournalSnapshot();
  return RunPortableRecoveryPreparation(
      [&] {
        scope.row = kTargetRequestFailureRow;
        OpenPortableTransactionLocator(transactionId_, policy_, endpoint_, caller_);
        scope.row = kRecoveryStorageFailureRow;
        // Process ids can be reused, so each is stored with its start identity. The nonce is the
        // one already built into task_.
        CreatePersistentTransaction(index_, transactionId_, "directoryReplace", target_, initialJournal,
                                    processes_.executorProcessId, processes_.executorStartIdentity,
                                    processes_.callerProcessId, processes_.callerStartIdentity,
                                    readinessNonce_);
      },
      [&] {
        scope.row = kPortableHostFailureRow;
        recoveryHost_.start(task_, hostTimeoutMilliseconds_);
        // Set after start() returned, so a start that throws leaves the flag false and
        // removeRecoveryTaskQuietly() has nothing to remove.
        recoveryHostStarted_ = true;
      },
      [&] {
        scope.row = kTargetMarkerFailureRow;
        directory_.prepare();
        scope.row = kRecoveryStorageFailureRow;
        // Taken after directory_.prepare(), so that the record and the caller receive the same
        // prepared journal.
        std::string preparedJournal = directory_.preparedJournalSnapshot();
        MarkPersistentPrepared(index_, transactionId_, preparedJournal);
        return preparedJournal;
      });
}

// The record accepts first. If that throws, directory_ has not been told to commit.
void WindowsPortableDirectoryPreparedTransaction::acceptCommit() {
  AcceptPersistentCommit(index_, transactionId_);
  directory_.acceptCommit();
}

// Relaunch follows only a commit() that returned. The executable check is passed as a callback
// along with the removal of the recovery task, and the claim is made afresh for this attempt.
void WindowsPortableDirectoryPreparedTransaction::commitAfterExit() {
  directory_.commit();
  RelaunchAfterDirectoryCommit(
      index_, transactionId_, processes_.freshClaim(transactionId_),
      [this] { relaunchPlan_.VerifyRelaunchExecutable(target_); }, [this] { removeRecoveryTaskQuietly(); },
      {portable_relaunch_message::kOwnedByAnotherResolver, portable_relaunch_message::kClaimUnavailable,
       portable_relaunch_message::kAttemptFailed});
}

// The cancel is recorded before the directory is touched, so the record already shows the intent
// if directory_.cancel() fails.
void WindowsPortableDirectoryPreparedTransaction::cancel() {
  BeginPersistentCancel(index_, transactionId_);
  directory_.cancel();
}

// Reached from the record callbacks and from the relaunch, so it may run more than once. The flag
// is cleared only after remove() succeeded: a second call then returns at once, while a failed
// removal is reported and can be tried again.
void WindowsPortableDirectoryPreparedTransaction::removeRecoveryTaskQuietly() noexcept {
  if (!recoveryHostStarted_) {
    return;
  }
  try {
    recoveryHost_.remove(task_);
    recoveryHostStarted_ = false;
  } catch (const std::exception&) {
    core::ReportHelperEvent(kPortableHostFailureRow);
  }
}

// Passes no host timeout, so the constructor's default applies.
std::unique_ptr<core::NativeInstallPreparedTransactionV1> CreatePortableDirectoryPreparedTransaction(
    DirectoryReplacement replacement, const PortableRecoveryEndpoint& endpoint) {
  return std::make_unique<WindowsPortableDirectoryPreparedTransaction>(std::move(replacement), endpoint);
}

}  // namespace hoistwarden::recovery
