/*
 * Carries out a directory replacement that a recovery task can take over if this process stops.
 * ProtectedRecoveryHost makes the task and its nonce; prepare stores that nonce in the record,
 * starts the task and only then prepares the directories. acceptCommit marks the decision in the
 * record, and commitAfterExit or cancel ends the transaction through replacement_, whose hook
 * calls back into the host to remove the task.
 */
#include "recovery/prepared_transactions/windows_directory_prepared_transaction.h"

#include <exception>
#include <utility>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "transactions/secure_file_primitives.h"
#include "trust/helper_policy_services.h"
#include "trust/protected_endpoint_registry.h"

namespace hoistwarden::recovery {
namespace {

// Used for a failed start and a failed removal alike, so the row alone does not tell which of the
// two it was.
constexpr std::size_t kDirectoryHostFailureRow = 58;

}  // namespace

// The task definition is built from the nonce, so readinessNonce_ must stay declared before task_.
ProtectedRecoveryHost::ProtectedRecoveryHost(const trust::ProtectedHelperEndpointRecord& endpoint,
                                             std::string_view transactionId,
                                             std::uint32_t timeoutMilliseconds)
    : readinessNonce_(trust::GenerateSecureReadyToken()),
      task_(BuildRecoveryTaskDefinition(endpoint, transactionId, readinessNonce_)),
      timeoutMilliseconds_(timeoutMilliseconds) {}

void ProtectedRecoveryHost::start() {
  const core::FailureEventScope scope(kDirectoryHostFailureRow);
  // A start that fails may have registered the task already: its removal covers that too.
  started_ = true;
  controller_.start(task_, timeoutMilliseconds_);
}

void ProtectedRecoveryHost::removeQuietly() noexcept {
  if (!started_) {
    return;
  }
  // Cleared before the removal is tried, so a second call does nothing even when the first one
  // failed.
  started_ = false;
  try {
    controller_.remove(task_);
  } catch (const std::exception&) {
    // The transaction has ended; a task left behind finds the terminal record and removes itself.
    core::ReportHelperEvent(kDirectoryHostFailureRow);
  }
}

WindowsDirectoryPreparedTransaction::WindowsDirectoryPreparedTransaction(
    DirectoryReplacement replacement, trust::ProtectedHelperEndpointRecord endpoint,
    std::uint32_t hostTimeoutMilliseconds)
    : endpoint_(std::move(endpoint)),
      recoveryHost_(endpoint_, replacement.transactionId, hostTimeoutMilliseconds),
      replacement_(std::move(replacement), ProtectedTransactionProcesses::Capture(replacement.caller),
                   launcher_,
                   {.removeRecoveryTask = [this] { recoveryHost_.removeQuietly(); },
                    // Every flushed directory reaches the disk before the next step relies on it.
                    .onDirectoryFlushed =
                        [](const platform::FileHandle& directory) {
                          transactions::VolumeDurabilityBarrier(directory);
                        }}),
      launcher_(replacement.caller, replacement.policy.portable()) {}

std::string WindowsDirectoryPreparedTransaction::prepare() {
  return replacement_.finishPrepare([this] { return prepareSteps(); });
}

std::string WindowsDirectoryPreparedTransaction::prepareSteps() {
  // The snapshot and the endpoint come before the record: a failure in either reaches the caller
  // without a cancel, because finishPrepare cancels only once a record was made.
  const std::string initialJournal = replacement_.directory().initialJournalSnapshot();
  trust::CreateTransactionEndpoint(platform::CurrentSystemRoots().registry, transactionId(), endpoint_);
  replacement_.createRecord(initialJournal, recoveryHost_.readinessNonce());
  recoveryHost_.start();
  replacement_.directory().prepare();
  std::string preparedJournal = replacement_.directory().preparedJournalSnapshot();
  // The text stored in the record is the one returned, so the recovery and the session refer to
  // the same prepared journal.
  MarkPersistentPrepared(replacement_.index(), transactionId(), preparedJournal);
  return preparedJournal;
}

void WindowsDirectoryPreparedTransaction::acceptCommit() {
  // Only the record changes here; the swap waits for commitAfterExit.
  AcceptPersistentCommit(replacement_.index(), transactionId());
}

void WindowsDirectoryPreparedTransaction::commitAfterExit() {
  replacement_.commitAndRelaunch({protected_relaunch_message::kOwnedByAnotherResolver,
                                  protected_relaunch_message::kClaimUnavailable,
                                  protected_relaunch_message::kAttemptFailed});
}

void WindowsDirectoryPreparedTransaction::cancel() {
  replacement_.cancel();
}

}  // namespace hoistwarden::recovery
