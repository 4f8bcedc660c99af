/*
 * Replaces the caller's application directory through PreparedDirectoryReplacement and adds what
 * the same-user case needs around it: a transaction locator, a recovery host task and its own
 * relaunch messages. The constructor settles the nonce, the task and the captured processes, and
 * prepare() then does the durable steps. The same nonce goes into the task and into the persistent
 * record. acceptCommit() moves on the record that prepare() created, so prepare() comes first. The
 * task is taken away through a hook handed to the replacement, guarded by recoveryHostStarted_.
 */
#include "recovery/prepared_transactions/windows_portable_directory_prepared_transaction.h"

#include <exception>
#include <utility>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/portable_recovery/portable_recovery_run.h"
#include "recovery/portable_recovery/portable_transaction_locator.h"
#include "trust/helper_policy_services.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::size_t kPortableHostFailureRow = 18;
constexpr std::size_t kRecoveryStorageFailureRow = 22;
constexpr std::size_t kCallerIdentityFailureRow = 27;
constexpr std::size_t kTargetRequestFailureRow = 30;
constexpr std::size_t kTargetMarkerFailureRow = 35;

// A member initializer cannot hold a local object, so the scope that ties a failure to its row
// lives in this function; CaptureProcesses() exists for the same reason.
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

// Members are initialized in the order the class declares them: endpoint_ and readinessNonce_ must
// stay ahead of task_, and caller_ ahead of replacement_, because the later ones read them. The
// fields taken from the replacement parameter are read before it is moved into replacement_.
WindowsPortableDirectoryPreparedTransaction::WindowsPortableDirectoryPreparedTransaction(
    DirectoryReplacement replacement, PortableRecoveryEndpoint endpoint,
    std::uint32_t hostTimeoutMilliseconds)
    : policy_(replacement.policy),
      endpoint_(std::move(endpoint)),
      readinessNonce_(trust::GenerateSecureReadyToken()),
      task_(BuildTask(endpoint_, replacement.transactionId, readinessNonce_)),
      hostTimeoutMilliseconds_(hostTimeoutMilliseconds),
      caller_(replacement.caller),
      // No flush hook: the same-user transaction takes no volume barrier around its lock.
      replacement_(std::move(replacement), CaptureProcesses(caller_), launcher_,
                   {.removeRecoveryTask = [this] { removeRecoveryTaskQuietly(); }}) {}

std::string WindowsPortableDirectoryPreparedTransaction::prepare() {
  return replacement_.finishPrepare([this] { return prepareSteps(); });
}

std::string WindowsPortableDirectoryPreparedTransaction::prepareSteps() {
  // One scope covers all steps, and its row is moved just ahead of each: a throw from
  // createRecord() falls under row 22, one from start() under row 18.
  core::FailureEventScope scope(kTargetRequestFailureRow);
  const std::string initialJournal = replacement_.directory().initialJournalSnapshot();
  return RunPortableRecoveryPreparation(
      [&] {
        scope.row = kTargetRequestFailureRow;
        OpenPortableTransactionLocator(transactionId(), policy_, endpoint_, caller_,
                                       platform::SystemKnownFolders());
        scope.row = kRecoveryStorageFailureRow;
        replacement_.createRecord(initialJournal, readinessNonce_);
      },
      [&] {
        scope.row = kPortableHostFailureRow;
        // A start that fails may have registered the task already: its removal covers that too.
        recoveryHostStarted_ = true;
        recoveryHost_.start(task_, hostTimeoutMilliseconds_);
      },
      [&] {
        scope.row = kTargetMarkerFailureRow;
        replacement_.directory().prepare();
        scope.row = kRecoveryStorageFailureRow;
        // The journal is read after the directory is prepared, and the same text is both stored in
        // the record and returned, so the two cannot differ.
        std::string preparedJournal = replacement_.directory().preparedJournalSnapshot();
        MarkPersistentPrepared(replacement_.index(), transactionId(), preparedJournal);
        return preparedJournal;
      });
}

void WindowsPortableDirectoryPreparedTransaction::acceptCommit() {
  // The persistent record goes first: if that throws, the directory transaction has not accepted
  // the commit either.
  AcceptPersistentCommit(replacement_.index(), transactionId());
  replacement_.directory().acceptCommit();
}

void WindowsPortableDirectoryPreparedTransaction::commitAfterExit() {
  replacement_.commitAndRelaunch({portable_relaunch_message::kOwnedByAnotherResolver,
                                  portable_relaunch_message::kClaimUnavailable,
                                  portable_relaunch_message::kAttemptFailed});
}

void WindowsPortableDirectoryPreparedTransaction::cancel() {
  replacement_.cancel();
}

void WindowsPortableDirectoryPreparedTransaction::removeRecoveryTaskQuietly() noexcept {
  if (!recoveryHostStarted_) {
    return;
  }
  try {
    recoveryHost_.remove(task_);
    // Cleared only once remove() has returned, so after a failed removal a later call tries again.
    recoveryHostStarted_ = false;
  } catch (const std::exception&) {
    core::ReportHelperEvent(kPortableHostFailureRow);
  }
}

std::unique_ptr<core::NativeInstallPreparedTransactionV1> CreatePortableDirectoryPreparedTransaction(
    DirectoryReplacement replacement, const PortableRecoveryEndpoint& endpoint) {
  return std::make_unique<WindowsPortableDirectoryPreparedTransaction>(std::move(replacement), endpoint);
}

}  // namespace hoistwarden::recovery
