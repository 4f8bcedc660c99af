#include "recovery/prepared_transactions/prepared_directory_replacement.h"

#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "platform/system_log_note.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/prepared_transactions/target_left_to_a_person.h"
#include "recovery/resolution/restage_leftover_cleanup.h"

namespace hoistwarden::recovery {
namespace {

std::string ParentFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Logs why the cancel of a failed prepare stopped; the transaction stays for its recovery task.
void LogStoppedCancel(std::string_view transactionId, std::string_view reason) noexcept {
  try {
    platform::WriteSystemLogNote(core::kHelperEventSource,
                                 "The cancel of failed install transaction " + std::string(transactionId) +
                                     " stopped; its recovery task ends it: " + std::string(reason));
  } catch (const std::bad_alloc&) {
    platform::WriteSystemLogNote(core::kHelperEventSource,
                                 "The cancel of a failed install stopped; its recovery task ends it.");
  }
}

}  // namespace

PreparedDirectoryReplacement::PreparedDirectoryReplacement(DirectoryReplacement&& replacement,
                                                           ProtectedTransactionProcesses processes,
                                                           trust::WindowsProcessLauncher& launcher,
                                                           Hooks hooks)
    : target_(std::move(replacement.target)),
      targetName_(NameOf(target_)),
      transactionId_(std::move(replacement.transactionId)),
      processes_(processes),
      hooks_(std::move(hooks)),
      index_(replacement.policy, replacement.caller, true, platform::CurrentSystemRoots()),
      restage_(std::move(replacement.restage)),
      // The restage sealed this very payload a moment ago, root-owned (or the caller's own): its
      // measurements stand for every file that has not changed since, before activation and after.
      verifier_(replacement.expected, restage_.measuredContents()),
      targetParent_(transactions::PinDirectoryPath(ParentFolderOf(target_))),
      directory_(directoryOptions(replacement.expected)),
      relaunchPlan_(std::move(replacement.expected), verifier_, launcher) {
  RefuseTargetLeftToAPerson(index_, targetParent_.handle, target_, targetName_, transactionId_);
}

PreparedDirectoryReplacement::~PreparedDirectoryReplacement() {
  if (recordCreated_ && !ended_) {
    restage_.preserve();
  }
}

transactions::DirectoryTransactionOptions PreparedDirectoryReplacement::directoryOptions(
    const transactions::PayloadIdentity& expected) {
  return {
      .targetParent = targetParent_,
      .targetName = targetName_,
      .stageRoot = restage_.rootAuthority(),
      .transactionId = transactionId_,
      .ownerProcessId = processes_.executorProcessId,
      .expectedPayloadIdentity = expected,
      .verifier = verifier_,
      .callbacks = PersistentRecordCallbacks(index_, transactionId_,
                                             {.removeLeftovers = [this] { removeRestageLeftovers(); },
                                              .afterRolledBack = hooks_.removeRecoveryTask}),
      .ownerStartIdentity = processes_.executorStartIdentity,
      .onDirectoryFlushed = hooks_.onDirectoryFlushed,
      // The restage's control record and archive copy go once the journal holds the payload; from then
      // on only a sweep removes the payload a cancel moves back.
      .beforeStageMove = [this] { restage_.release(); },
      .processes = platform::SystemProcessStartIdentities(),
      .renamer = platform::SystemEntryRenamer(),
      .clock = platform::SystemClock(),
  };
}

void PreparedDirectoryReplacement::createRecord(const std::string& initialJournal,
                                                const std::string& readinessNonce) {
  try {
    CreatePersistentTransaction(index_, {.transactionId = transactionId_,
                                         .transactionKind = "directoryReplace",
                                         .targetPath = target_,
                                         .journal = initialJournal,
                                         .processes = processes_,
                                         .recoveryReadyNonce = readinessNonce});
  } catch (const std::exception&) {
    // A step after the record's publication (a flush, the audit) may have failed: the record then
    // exists, and the failed prepare must end it.
    recordCreated_ = ownRecordMayExist(readinessNonce);
    throw;
  }
  recordCreated_ = true;
}

bool PreparedDirectoryReplacement::ownRecordMayExist(const std::string& readinessNonce) const noexcept {
  try {
    const std::optional<PersistentTransactionRecord> record = index_.readRecord(transactionId_);
    return record && record->recoveryReadyNonce == readinessNonce &&
           record->executorProcessId == processes_.executorProcessId &&
           record->executorProcessStartIdentity == processes_.executorStartIdentity;
  } catch (const std::exception&) {
    // A record that cannot be read may be this prepare's: its cancel then stops and reports, and the
    // payload stays for the recovery.
    return true;
  }
}

std::string PreparedDirectoryReplacement::finishPrepare(const std::function<std::string()>& prepare) {
  try {
    return prepare();
  } catch (...) {
    if (recordCreated_) {
      cancelFailedPrepare();
    }
    throw;
  }
}

void PreparedDirectoryReplacement::cancelFailedPrepare() noexcept {
  try {
    {
      const core::FailureEventScope scope(core::helper_event_row::kRollbackFailure);
      BeginPersistentCancel(index_, transactionId_);
    }
    // Reports its own failure (event 1012).
    directory_.cancelFailedPrepare();
  } catch (const std::exception& error) {
    // The prepare's first error goes on: this one is logged, and the record left short of its end keeps
    // the payload for the recovery host, which rolls back once it proves the old installation in place.
    LogStoppedCancel(transactionId_, error.what());
    return;
  }
  ended_ = true;
}

void PreparedDirectoryReplacement::removeRestageLeftovers() noexcept {
  // A restage that still holds its objects removes them itself; a released one left the payload the
  // cancel moved back under its restage name, which the sweep removes.
  restage_.discard();
  SweepRestageLeftoversBeside(index_, target_);
}

void PreparedDirectoryReplacement::commitAndRelaunch(const DirectoryRelaunchMessages& messages) {
  directory_.commit();
  ended_ = true;
  RelaunchAfterDirectoryCommit(
      index_, transactionId_, processes_.freshClaim(transactionId_),
      [this] { relaunchPlan_.VerifyRelaunchExecutable(target_); }, hooks_.removeRecoveryTask, messages);
}

void PreparedDirectoryReplacement::cancel() {
  BeginPersistentCancel(index_, transactionId_);
  directory_.cancel();
  ended_ = true;
}

}  // namespace hoistwarden::recovery
