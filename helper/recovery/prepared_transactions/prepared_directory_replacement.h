#pragma once

#include <functional>
#include <string>

#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/protected_transaction_processes.h"
#include "recovery/prepared_transactions/directory_commit_relaunch.h"
#include "recovery/prepared_transactions/directory_replacement.h"
#include "transactions/archive_restage.h"
#include "transactions/directory_replacement_transaction.h"
#include "transactions/pinned_directory.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/verified_relaunch_plan.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::recovery {

// What a prepared replacement of an application directory by a restaged payload holds, machine-wide or
// for one user alike: the target, the persistent record, the restaged payload and its verifier, the
// directory transaction and the relaunch. Its owner keeps the recovery host and says how it goes, which
// flush hook the transaction runs and which launcher relaunches.
class PreparedDirectoryReplacement {
 public:
  struct Hooks {
    // Removes the recovery task once the transaction ended; never throws.
    std::function<void()> removeRecoveryTask;
    // Run after every directory flush; empty for none.
    transactions::DirectoryFlushed onDirectoryFlushed = {};
  };

  // Takes the target, restage, transaction id and expected identity out of `replacement`; its policy and
  // caller stay for the owner. `launcher` is borrowed and must outlive this.
  PreparedDirectoryReplacement(DirectoryReplacement&& replacement, ProtectedTransactionProcesses processes,
                               trust::WindowsProcessLauncher& launcher, Hooks hooks);
  PreparedDirectoryReplacement(const PreparedDirectoryReplacement&) = delete;
  PreparedDirectoryReplacement& operator=(const PreparedDirectoryReplacement&) = delete;
  // Once the record exists, the restaged payload goes only with a transaction that ended: otherwise it
  // stays for the recovery that must prove the target's installation.
  ~PreparedDirectoryReplacement();

  const std::string& transactionId() const noexcept { return transactionId_; }
  PersistentTransactionIndex& index() noexcept { return index_; }
  transactions::WindowsDirectoryTransaction& directory() noexcept { return directory_; }

  // The record of a new directory replacement with its first journal, in state "created".
  void createRecord(const std::string& initialJournal, const std::string& readinessNonce);
  // Swaps the directories, then relaunches the new version at most once.
  void commitAndRelaunch(const DirectoryRelaunchMessages& messages);
  void cancel();
  // Runs `prepare`, the owner's steps of a prepare. When one fails after the record was made (a failed
  // createRecord included, once the record it published is found), the cancel path runs to its end
  // (cancelling, rolledBackCleanupPending with the payload removed, rolledBack with oldTarget, the task
  // removed) and the first error goes on; a cancel that cannot finish is reported (event 1012 and a log
  // line) and leaves the record and the payload for recovery.
  std::string finishPrepare(const std::function<std::string()>& prepare);

 private:
  void cancelFailedPrepare() noexcept;
  // Removes what the restage left beside the target, as a cancel's record says rolledBackCleanupPending.
  void removeRestageLeftovers() noexcept;
  // Whether the record of this prepare, made with `readinessNonce`, exists or cannot be ruled out.
  bool ownRecordMayExist(const std::string& readinessNonce) const noexcept;

  transactions::DirectoryTransactionOptions directoryOptions(const transactions::PayloadIdentity& expected);

  std::string target_;
  std::string targetName_;
  std::string transactionId_;
  ProtectedTransactionProcesses processes_;
  Hooks hooks_;
  PersistentTransactionIndex index_;
  transactions::ArchiveRestageResult restage_;
  trust::AuthenticodeWindowsPayloadVerifier verifier_;
  transactions::PinnedDirectory targetParent_;
  transactions::WindowsDirectoryTransaction directory_;
  trust::VerifiedRelaunchPlan relaunchPlan_;
  bool recordCreated_ = false;
  bool ended_ = false;
};

}  // namespace hoistwarden::recovery
