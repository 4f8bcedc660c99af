#include "recovery/prepared_transactions/prepared_directory_replacement.h"

#include <utility>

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
      .callbacks = PersistentRecordCallbacks(index_, transactionId_, hooks_.removeRecoveryTask),
      .ownerStartIdentity = processes_.executorStartIdentity,
      .onDirectoryFlushed = hooks_.onDirectoryFlushed,
      // The restage's control record and archive copy go once the journal holds the payload.
      .beforeStageMove = [this] { restage_.release(); },
      .processes = platform::SystemProcessStartIdentities(),
      .renamer = platform::SystemEntryRenamer(),
      .clock = platform::SystemClock(),
  };
}

void PreparedDirectoryReplacement::createRecord(const std::string& initialJournal,
                                                const std::string& readinessNonce) {
  CreatePersistentTransaction(index_, {.transactionId = transactionId_,
                                       .transactionKind = "directoryReplace",
                                       .targetPath = target_,
                                       .journal = initialJournal,
                                       .processes = processes_,
                                       .recoveryReadyNonce = readinessNonce});
  recordCreated_ = true;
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
    BeginPersistentCancel(index_, transactionId_);
    directory_.cancelFailedPrepare();
  } catch (const std::exception&) {
    // The first error says why the prepare failed; the record left short of its end keeps the payload
    // for the recovery host, which rolls back once it proves the old installation in place.
    return;
  }
  // The restage never released its objects: it removes them itself when it goes.
  ended_ = true;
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
  // The cancel moved the payload back under its restage name, where nothing else would remove it.
  SweepRestageLeftoversBeside(index_, target_);
}

}  // namespace hoistwarden::recovery
