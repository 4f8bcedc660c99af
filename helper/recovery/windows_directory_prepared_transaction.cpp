/*
 * Replaces a directory as a transaction that a recovery task can pick up if this process does not
 * finish. Construction captures the processes, pins the target's parent and sets up the verifier;
 * prepare() then writes the persistent record, starts the recovery host and prepares the
 * directory. After that either acceptCommit() and commitAfterExit() or cancel() follows. The
 * persistent index and the directory's journal are kept in step under one transaction id, and the
 * recovery host is removed through callbacks.
 */
#include "recovery/windows_directory_prepared_transaction.h"

#include <exception>
#include <utility>

#include "core/helper_event.h"
#include "platform/process_start_identity.h"
#include "platform/system_roots.h"
#include "recovery/directory_commit_relaunch.h"
#include "recovery/persistent_resolver_claim.h"
#include "recovery/persistent_transaction_transitions.h"
#include "transactions/process_start_identity.h"
#include "transactions/secure_file_primitives.h"
#include "trust/helper_policy_services.h"
#include "trust/install_request_checks.h"
#include "trust/protected_endpoint_registry.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::size_t kDirectoryHostFailureRow = 58;

// The path needs a slash: "/data/app" gives "/data". In "/app" the slash is at 0 and the cut would
// be empty, so the root is returned instead.
std::string ParentFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "/data/app" gives "app"; a path ending in a slash would give an empty name.
std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Taken once, at construction, so the persistent record and the later claim name the same
// processes. Start identities go with the ids because a system can give the id of an ended process
// to a new one.
ProtectedTransactionProcesses ProtectedTransactionProcesses::Capture(int caller) {
  ProtectedTransactionProcesses processes;
  processes.executorProcessId = platform::CurrentProcessId();
  processes.executorStartIdentity = transactions::GetProcessStartIdentityById(processes.executorProcessId);
  processes.callerProcessId = trust::RetainedProcessId(caller);
  processes.callerStartIdentity = transactions::GetProcessStartIdentity(caller);
  return processes;
}

// Each call makes a new nonce, so two claims by the same executor for the same transaction still
// differ.
PersistentResolverClaim ProtectedTransactionProcesses::freshClaim(const std::string& transactionId) const {
  return {.transactionId = transactionId,
          .resolverProcessId = executorProcessId,
          .resolverProcessStartIdentity = executorStartIdentity,
          .callerProcessId = callerProcessId,
          .callerProcessStartIdentity = callerStartIdentity,
          .claimNonce = trust::GenerateSecureReadyToken(),
          .state = "claimed"};
}

// The task definition is built from the nonce, so readinessNonce_ must be declared before task_:
// members are initialised in the order of their declaration. prepare() puts the same nonce into
// the persistent record.
ProtectedRecoveryHost::ProtectedRecoveryHost(const trust::ProtectedHelperEndpointRecord& endpoint,
                                             std::string_view transactionId,
                                             std::uint32_t timeoutMilliseconds)
    : readinessNonce_(trust::GenerateSecureReadyToken()),
      task_(BuildRecoveryTaskDefinition(endpoint, transactionId, readinessNonce_)),
      timeoutMilliseconds_(timeoutMilliseconds) {}

void ProtectedRecoveryHost::start() {
  controller_.start(task_, timeoutMilliseconds_);
  // Set only once the controller has returned; if start throws, removeQuietly() has nothing to
  // remove.
  started_ = true;
}

void ProtectedRecoveryHost::removeQuietly() noexcept {
  if (!started_) {
    return;
  }
  // Cleared before the attempt, so a further call does nothing, even after a failed removal. Both
  // the record callbacks and the relaunch can call this.
  started_ = false;
  try {
    controller_.remove(task_);
  } catch (const std::exception&) {
    // The transaction has ended; a task left behind finds the terminal record and removes itself.
    core::ReportHelperEvent(kDirectoryHostFailureRow);
  }
}

// Several members are built from earlier ones: the name from target_, the host from endpoint_ and
// transactionId_, the directory from the verifier, the restage and the pinned parent. The expected
// payload is read by the verifier and the directory options before relaunchPlan_ moves it away, so
// that member has to stay last among them.
WindowsDirectoryPreparedTransaction::WindowsDirectoryPreparedTransaction(
    DirectoryReplacement replacement, trust::ProtectedHelperEndpointRecord endpoint,
    std::uint32_t hostTimeoutMilliseconds)
    : target_(std::move(replacement.target)),
      targetName_(NameOf(target_)),
      transactionId_(std::move(replacement.transactionId)),
      endpoint_(std::move(endpoint)),
      recoveryHost_(endpoint_, transactionId_, hostTimeoutMilliseconds),
      processes_(ProtectedTransactionProcesses::Capture(replacement.caller)),
      index_(replacement.policy, replacement.caller, true),
      restage_(std::move(replacement.restage)),
      // The restage sealed this very payload a moment ago, root-owned (or the caller's own): its
      // measurements stand until the payload is activated, when it is read once more in full.
      verifier_(replacement.expected, {restage_.measuredContents(), targetName_}),
      targetParent_(transactions::PinDirectoryPath(ParentFolderOf(target_))),
      directory_(directoryOptions(replacement.expected)),
      launcher_(replacement.caller, replacement.policy.portable()),
      relaunchPlan_(std::move(replacement.expected), verifier_, launcher_) {}

// The callbacks hold `this`, so the object must stay at its address for as long as directory_ may
// call them.
transactions::DirectoryTransactionOptions WindowsDirectoryPreparedTransaction::directoryOptions(
    const transactions::PayloadIdentity& expected) {
  return {
      .targetParent = targetParent_,
      .targetName = targetName_,
      .stageRoot = restage_.rootAuthority(),
      .transactionId = transactionId_,
      .ownerProcessId = processes_.executorProcessId,
      .expectedPayloadIdentity = expected,
      .verifier = verifier_,
      .callbacks =
          PersistentRecordCallbacks(index_, transactionId_, [this] { recoveryHost_.removeQuietly(); }),
      .ownerStartIdentity = processes_.executorStartIdentity,
      // Every flushed directory reaches the disk before the next step relies on it.
      .onDirectoryFlushed =
          [](const platform::FileHandle& directory) { transactions::VolumeDurabilityBarrier(directory); },
      // The restage's control record and protected archive copy go once the journal holds the payload.
      .beforeStageMove = [this] { restage_.release(); },
  };
}

std::string WindowsDirectoryPreparedTransaction::prepare() {
  const std::string initialJournal = directory_.initialJournalSnapshot();
  trust::CreateTransactionEndpoint(platform::CurrentSystemRoots().registry, transactionId_, endpoint_);
  // The record, with the initial journal and the readiness nonce, exists before the host starts,
  // and the host starts before the directory is prepared. An interruption during
  // directory_.prepare() thus finds both a record and a recovery task in place.
  CreatePersistentTransaction(index_, transactionId_, "directoryReplace", target_, initialJournal,
                              processes_.executorProcessId, processes_.executorStartIdentity,
                              processes_.callerProcessId, processes_.callerStartIdentity,
                              recoveryHost_.readinessNonce());
  recoveryHost_.start();
  directory_.prepare();
  std::string preparedJournal = directory_.preparedJournalSnapshot();
  // Marked only after the directory is prepared, with the journal as it stands then; if preparing
  // throws, the record does not claim it.
  MarkPersistentPrepared(index_, transactionId_, preparedJournal);
  return preparedJournal;
}

// Only records the decision in the index; the directory itself is switched in commitAfterExit().
void WindowsDirectoryPreparedTransaction::acceptCommit() {
  AcceptPersistentCommit(index_, transactionId_);
}

void WindowsDirectoryPreparedTransaction::commitAfterExit() {
  directory_.commit();
  // Comes after the directory commit, so the executable check at target_ sees what the commit put
  // there. The claim is made for this attempt, and the host is removed through the callback, not
  // directly here.
  RelaunchAfterDirectoryCommit(
      index_, transactionId_, processes_.freshClaim(transactionId_),
      [this] { relaunchPlan_.VerifyRelaunchExecutable(target_); }, [this] { recoveryHost_.removeQuietly(); },
      {protected_relaunch_message::kOwnedByAnotherResolver, protected_relaunch_message::kClaimUnavailable,
       protected_relaunch_message::kAttemptFailed});
}

void WindowsDirectoryPreparedTransaction::cancel() {
  // The index learns of the cancel before the directory is touched, so an interruption between the
  // two leaves a record that says which way the transaction was going.
  BeginPersistentCancel(index_, transactionId_);
  directory_.cancel();
}

}  // namespace hoistwarden::recovery
