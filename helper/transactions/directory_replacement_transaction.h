#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "transactions/file_identity.h"
#include "transactions/payload_identity.h"
#include "transactions/transaction_journal.h"
#include "transactions/transaction_journal_record.h"
#include "transactions/windows_install_payload_verifier.h"
#include "transactions/windows_transaction_fault_injector.h"

namespace hoistwarden::transactions {

// Run after the journal file, then the lock file, is gone at the end of a commit or a cancel; the
// install strategies bind them to updates of their persistent transaction record. Empty ones are
// skipped.
struct PreparedTransactionCallbacks {
  std::function<void()> onCommitJournalRemoved;
  std::function<void()> onCommitLockReleased;
  std::function<void()> onCancelJournalRemoved;
  std::function<void()> onCancelLockReleased;
};

// Replaces a target directory by a verified stage directory beside it, durably and under a journal.
//
// Pinning (the constructor) holds both directories and records their identities; prepare takes the
// target lock, writes the journal in state prepared and moves the stage to its prepared name; commit
// moves the target to the backup name and the prepared stage to the target name, records completion
// and removes backup, journal and lock; cancel moves the stage back. Each move is a rename through an
// open handle inside the pinned parent, never replacing, followed by a flush of the parent, and each
// is preceded by a check that every object is still the one pinned. A failure leaves everything
// where it stopped, the lock and journal included, for recovery to decide (directory_transaction_recovery.h).
// Used from one thread; the object must stay where it was constructed (the journal refers to it).
class WindowsDirectoryTransaction {
 public:
  using DirectoryFlushed = std::function<void(const platform::FileHandle&)>;

  // The target and the stage must lie in the same parent, which `targetParent` holds open;
  // `stageRoot` holds the stage directory. Both handles are duplicated; the caller keeps its own.
  // Without `ownerStartIdentity` the owner's is read from the running process.
  WindowsDirectoryTransaction(
      std::string_view targetPath, std::string_view stagePath, std::string_view transactionId,
      std::uint32_t ownerProcessId, PayloadIdentity expectedPayloadIdentity,
      WindowsInstallPayloadVerifier& verifier, const platform::FileHandle& targetParent,
      const platform::FileHandle& stageRoot, WindowsTransactionFaultInjector* injector,
      PreparedTransactionCallbacks callbacks, std::optional<std::uint64_t> ownerStartIdentity = std::nullopt,
      DirectoryFlushed onDirectoryFlushed = {}, std::function<void()> beforeStageMove = {});
  WindowsDirectoryTransaction(const WindowsDirectoryTransaction&) = delete;
  WindowsDirectoryTransaction& operator=(const WindowsDirectoryTransaction&) = delete;
  // Releases the lock when committed, or when no journal was ever written; otherwise the lock file
  // stays so that the target remains locked until recovery.
  ~WindowsDirectoryTransaction();

  // The journal text as prepare will write it; only before anything happened.
  std::string initialJournalSnapshot() const;
  void prepare();
  // The journal text as prepared; its SHA-256 is bound into the session's Ready message.
  std::string preparedJournalSnapshot() const;
  // Writes the prepared journal durably once more and records that the commit was accepted.
  void acceptCommit();
  int commit();
  void cancel();
  // Deletes the target lock file through its handle.
  void releaseLock();

 private:
  void durableFlush(const platform::FileHandle& directory);
  void checkParentPath(const std::string& path, const FileIdentity& pinned, std::string_view changed) const;
  void checkRetainedIdentity(const platform::FileHandle& directory, std::string_view name,
                             const FileIdentity& expected) const;
  void checkPayload(const platform::FileHandle& directory, std::string_view name);
  void checkPrepared();
  void requireNoArtifacts() const;
  void acquireLock();
  void durableRename(platform::FileHandle& handle, std::string_view newName, std::uint32_t before,
                     std::uint32_t moved, std::uint32_t flushed);
  void persist(WindowsTransactionJournalState state);
  // Removes the journal, then the lock, each followed by its callback.
  void removeJournalAndLock(const std::function<void()>& journalRemoved,
                            const std::function<void()>& lockReleased);
  void releaseLockQuietly() noexcept;

  std::string targetParentPath_;
  std::string stageParentPath_;
  std::string stageName_;
  JournalFileNames names_;
  std::uint32_t ownerProcessId_;
  std::uint64_t ownerProcessStartIdentity_ = 0;
  PayloadIdentity expectedPayloadIdentity_;
  WindowsInstallPayloadVerifier& verifier_;
  NoWindowsTransactionFaultInjector noInjector_;
  WindowsTransactionFaultInjector* injector_;
  PreparedTransactionCallbacks callbacks_;
  DirectoryFlushed onDirectoryFlushed_;
  std::function<void()> beforeStageMove_;

  platform::FileHandle targetParent_;
  platform::FileHandle stageParent_;
  platform::FileHandle target_;
  platform::FileHandle stageRoot_;
  platform::FileHandle lock_;
  FileIdentity targetParentIdentity_;
  FileIdentity stageParentIdentity_;
  FileIdentity targetIdentity_;
  FileIdentity stageIdentity_;

  std::optional<WindowsTransactionJournal> journal_;
  WindowsTransactionJournalRecord record_;
  bool prepared_ = false;
  bool cancelled_ = false;
  bool journalActive_ = false;
  bool commitAccepted_ = false;
  bool committed_ = false;
};

}  // namespace hoistwarden::transactions
