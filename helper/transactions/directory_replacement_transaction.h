#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/access_check.h"
#include "platform/clock.h"
#include "platform/entry_renamer.h"
#include "platform/file_handle.h"
#include "platform/process_start_identity_source.h"
#include "transactions/file_identity.h"
#include "transactions/payload_identity.h"
#include "transactions/pinned_directory.h"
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

using DirectoryFlushed = std::function<void(const platform::FileHandle&)>;

// What a directory transaction replaces, for whom, and the platform services it uses. The directories
// come open from the caller, who resolved their paths once (PinDirectoryPath); nothing here resolves a
// path again.
struct DirectoryTransactionOptions {
  // The target's parent, which holds the stage too.
  const PinnedDirectory& targetParent;
  std::string_view targetName = {};
  // The stage directory, open, with its parent (the target's parent) and its name there.
  const platform::FileHandle& stageRoot;
  std::string_view transactionId = {};
  std::uint32_t ownerProcessId = 0;
  PayloadIdentity expectedPayloadIdentity = {};
  WindowsInstallPayloadVerifier& verifier;
  PreparedTransactionCallbacks callbacks = {};
  // Without it the owner's is read from `processes`.
  std::optional<std::int64_t> ownerStartIdentity = {};
  // Run after every flush of a directory during prepare, commit, cancel and lock release.
  DirectoryFlushed onDirectoryFlushed = {};
  // Run once in prepare just before the stage moves.
  std::function<void()> beforeStageMove = {};
  // Root and this user alone may control the target's parent and every directory above it
  // (platform/ownership_audit.h). The helper's own effective user by default: root for the protected helper,
  // the user for the portable one.
  std::uint32_t trustedOwner = platform::CurrentCredentials().uid;
  const platform::ProcessStartIdentitySource& processes;
  const platform::EntryRenamer& renamer;
  const platform::Clock& clock;
};

// Replaces a target directory by a verified stage directory beside it, durably and under a journal.
//
// Pinning (the constructor) holds both directories and records their identities; prepare takes the
// target lock, writes the journal in state prepared and moves the stage to its prepared name; commit
// moves the target to the backup name and the prepared stage to the target name, records completion
// and removes backup, journal and lock; cancel moves the stage back. Each move is a rename through an
// open handle inside the pinned parent, never replacing, followed by a flush of the parent, and each
// is preceded by a check that every object is still the one pinned and that the parent and every
// directory above it are controlled by root and the trusted owner alone ("target parent is not
// owner-controlled"), which makes the renames by (parent, name) safe. A failure leaves everything
// where it stopped, the lock and journal included, for recovery to decide
// (directory_transaction_recovery.h). Used from one thread; the object must stay where it was
// constructed (the journal refers to it).
class WindowsDirectoryTransaction {
 public:
  // The handles given are shared, not duplicated; the caller keeps its own.
  explicit WindowsDirectoryTransaction(DirectoryTransactionOptions options);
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
  // Ends a transaction after a prepare that failed anywhere, as cancel() ends a prepared one (and is, once
  // prepared), with the same events and cancel callbacks: the stage back under its own name, no journal
  // and no lock of it left. Refused ("transaction is not a cancellable prepared transaction") once
  // cancelled or committed, and where a failed journal write left a journal for recovery to decide.
  void cancelFailedPrepare();
  // Deletes the target lock file through its handle.
  void releaseLock();

 private:
  void durableFlush(const platform::FileHandle& directory);
  void checkParentPath(const platform::FileHandle& directory, std::string_view changed) const;
  void checkRetainedIdentity(const platform::FileHandle& directory, std::string_view name,
                             const FileIdentity& expected) const;
  void checkPayload(const platform::FileHandle& directory, std::string_view name);
  void checkPrepared();
  void requireNoArtifacts() const;
  void acquireLock();
  void rename(platform::FileHandle& handle, const platform::FileHandle& directory, std::string_view newName);
  void durableRename(platform::FileHandle& handle, std::string_view newName, TransactionCheckpoint before,
                     TransactionCheckpoint moved, TransactionCheckpoint flushed);
  void persist(WindowsTransactionJournalState state);
  // Removes the journal, then the lock, each followed by its callback.
  void removeJournalAndLock(const std::function<void()>& journalRemoved,
                            const std::function<void()>& lockReleased);
  void releaseLockQuietly() noexcept;

  std::string targetParentPath_;
  std::string stageName_;
  JournalFileNames names_;
  std::uint32_t ownerProcessId_;
  std::int64_t ownerProcessStartIdentity_ = 0;
  PayloadIdentity expectedPayloadIdentity_;
  WindowsInstallPayloadVerifier& verifier_;
  PreparedTransactionCallbacks callbacks_;
  DirectoryFlushed onDirectoryFlushed_;
  std::function<void()> beforeStageMove_;
  std::uint32_t trustedOwner_;
  const platform::EntryRenamer& renamer_;
  const platform::Clock& clock_;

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
