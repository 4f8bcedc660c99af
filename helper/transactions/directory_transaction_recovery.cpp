#include "transactions/directory_transaction_recovery.h"

#include <array>
#include <cerrno>
#include <exception>
#include <optional>
#include <utility>

#include "platform/file_handle.h"
#include "transactions/directory_transaction_paths.h"
#include "transactions/file_identity.h"
#include "transactions/pinned_directory.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/target_lock_creation.h"
#include "transactions/transaction_journal.h"
#include "transactions/transaction_journal_lock_binding.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenKind;
using Outcome = DirectoryRecoveryOutcome;
using Record = WindowsTransactionJournalRecord;
using State = WindowsTransactionJournalState;

const RelativeOpenRequest kRecoveryDirectoryOpen{.access = OpenAccess::read, .kind = OpenKind::directory};

// Which of the transaction's directories exist: the target (T), the stage under its own name (O), the
// prepared stage (P) and the backup (B).
struct Situation {
  bool target = false;
  bool originalStage = false;
  bool prepared = false;
  bool backup = false;
};

struct ForwardRow {
  State state;
  Situation situation;
  bool backupEither = false;
};

// The only situations that roll forward, one per point an owner can die at.
constexpr std::array<ForwardRow, 7> kForwardRows{{
    {State::prepared, {true, true, false, false}},          // nothing moved yet
    {State::prepared, {true, false, true, false}},          // stage moved to its prepared name
    {State::prepared, {false, false, true, true}},          // target in the backup, journal behind
    {State::backupCreated, {false, false, true, true}},     // target in the backup
    {State::backupCreated, {true, false, false, true}},     // stage activated, journal behind
    {State::targetActivated, {true, false, false, true}},   // stage activated
    {State::completed, {true, false, false, false}, true},  // only clean-up left
}};

bool IsForwardSituation(State state, const Situation& now) {
  if ((now.originalStage && now.prepared) || (now.target && now.backup && now.prepared)) {
    return false;
  }
  for (const ForwardRow& row : kForwardRows) {
    const bool matches = row.state == state && row.situation.target == now.target &&
                         row.situation.originalStage == now.originalStage &&
                         row.situation.prepared == now.prepared &&
                         (row.backupEither || row.situation.backup == now.backup);
    if (matches) {
      return true;
    }
  }
  return false;
}

// Opens a directory by its absolute path in one walk from "/"; a link on the way, another object, or a
// directory that others than root and the trusted owner can change is refused.
FileHandle OpenRecoveryDirectory(const std::string& path, std::uint32_t trustedOwner) {
  PinnedDirectory pinned;
  try {
    pinned = PinDirectoryPath(path);
  } catch (const WindowsTransactionJournalError& error) {
    if (error.kind() == WindowsTransactionJournalErrorKind::unsafeObject || error.code() == ENOTDIR) {
      RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject,
                        recovery_message::kParentNotAuthoritative, error.code());
    }
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, recovery_message::kParentUnavailable,
                      error.code());
  }
  if (!QueryFileIdentityRejectingLinks(pinned.handle).directory ||
      !IsOwnerControlled(pinned.handle, trustedOwner)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject,
                      recovery_message::kParentNotAuthoritative);
  }
  return std::move(pinned.handle);
}

}  // namespace

// One run of recover(): the handles it holds live exactly as long as the run.
class DirectoryTransactionRecovery::Run {
 public:
  explicit Run(DirectoryTransactionRecovery& owner) : owner_(owner), names_(owner.names_) {}

  Outcome execute() {
    const Outcome outcome = resolve();
    // A lock made again for a roll back that the checks decided against goes again: the disk stays as
    // found. A check that fails with an error does not reach here, and the lock stays: it holds this
    // transaction's id, keeps installs of the target away from the transaction left for a person, and a
    // later run takes it as this transaction's.
    if (lockRemade_ && lock_.valid()) {
      DeleteExactHandle(lock_);
      lock_.reset();
      flush(parent_);
    }
    return outcome;
  }

 private:
  Outcome resolve() {
    parent_ = OpenRecoveryDirectory(owner_.parentPath_, owner_.trustedOwner_);
    const bool journalPresent = present(parent_, names_.journalName);
    const bool nextPresent = present(parent_, names_.journalNextName);
    try {
      lock_ = OpenRelativeNt(
          parent_, names_.targetLockName,
          RelativeOpenRequest{
              .access = OpenAccess::readWrite, .kind = OpenKind::nonDirectory, .exclusive = true});
    } catch (const WindowsTransactionJournalError& error) {
      if (error.kind() == WindowsTransactionJournalErrorKind::busy) {
        return Outcome::retryLater;
      }
      if (journalPresent || nextPresent) {
        return error.code() == ENOENT && owner_.rollBackOnly_ ? remakeLock() : Outcome::manualActionRequired;
      }
      return error.code() == ENOENT ? Outcome::nothingToRecover : Outcome::manualActionRequired;
    }
    if (CompareFileWithText(lock_, names_.transactionId) != 0) {
      return Outcome::manualActionRequired;
    }
    return resolveLocked();
  }

  // A journal whose lock is gone, of an owner that never accepted the commit: the target never moved,
  // so a roll back may take the lock again and go on as with the lock in place. Another process that
  // made the lock meanwhile wins, and the next run judges its lock.
  Outcome remakeLock() {
    try {
      lock_ = CreateTransactionLock(parent_, names_);
    } catch (const WindowsTransactionJournalError&) {
      if (present(parent_, names_.targetLockName)) {
        return Outcome::retryLater;
      }
      throw;
    }
    lockRemade_ = true;
    return resolveLocked();
  }

  Outcome resolveLocked() {
    journal_.emplace(parent_, names_);
    std::optional<Record> record = journal_->loadDurable();
    if (record) {
      if (owner_.liveness_.isAlive(record->ownerProcessId, record->ownerProcessStartIdentity)) {
        return Outcome::retryLater;
      }
      if (owner_.beforeResolve_) {
        owner_.beforeResolve_();
      }
      return decide(*record);
    }
    // Probed again: loading may just have discarded an empty `.next`.
    const bool leftovers = present(parent_, names_.journalName) || present(parent_, names_.journalNextName) ||
                           present(parent_, names_.preparedName) || present(parent_, names_.backupName);
    if (leftovers || !present(parent_, names_.targetName)) {
      return Outcome::manualActionRequired;
    }
    DeleteExactHandle(lock_);
    lock_.reset();
    flush(parent_);
    return Outcome::nothingToRecover;
  }

  Outcome decide(Record& record) {
    const bool ours = record.schemaVersion == kJournalSchemaVersion &&
                      record.transactionId == names_.transactionId &&
                      record.targetName == names_.targetName && record.preparedName == names_.preparedName &&
                      record.backupName == names_.backupName && record.lockName == names_.targetLockName &&
                      record.expectedPayloadIdentity == owner_.expectedPayloadIdentity_ &&
                      QueryFileIdentityRejectingLinks(parent_) == record.parentIdentity;
    if (!ours || record.state == State::manualActionRequired) {
      return Outcome::manualActionRequired;
    }
    return owner_.rollBackOnly_ ? rollBack(record) : rollForward(record);
  }

  Outcome rollForward(Record& record) {
    if (!openStageParent(record)) {
      return Outcome::manualActionRequired;
    }
    Situation now = observe(record);
    if (!IsForwardSituation(record.state, now)) {
      return Outcome::manualActionRequired;
    }
    if (now.backup) {
      if (identityOf(parent_, names_.backupName) != record.targetIdentity) {
        return Outcome::manualActionRequired;
      }
      if (record.state == State::prepared) {
        persist(record, State::backupCreated);
      }
    }
    if (now.originalStage) {
      if (!isStage(stageParent_, record.originalStageName, record)) {
        return Outcome::manualActionRequired;
      }
      move(stageParent_, record.originalStageName, parent_, names_.preparedName);
      now.originalStage = false;
      now.prepared = true;
    }
    // A completed journal without a backup has only clean-up left: its target is already the new one.
    if (!now.backup && record.state != State::completed) {
      // The old installation leaves the target's name only for a proven payload.
      if (identityOf(parent_, names_.targetName) != record.targetIdentity ||
          (now.prepared && !isStage(parent_, names_.preparedName, record))) {
        return Outcome::manualActionRequired;
      }
      move(parent_, names_.targetName, parent_, names_.backupName);
      persist(record, State::backupCreated);
      now.backup = true;
      now.target = false;
    }
    if (now.prepared) {
      if (now.target || !isStage(parent_, names_.preparedName, record)) {
        return Outcome::manualActionRequired;
      }
      move(parent_, names_.preparedName, parent_, names_.targetName);
      persist(record, State::targetActivated);
      now.target = true;
    } else if (!now.target) {
      return Outcome::manualActionRequired;
    }
    if (present(stageParent_, record.originalStageName) || !isStage(parent_, names_.targetName, record)) {
      return Outcome::manualActionRequired;
    }
    if (now.backup) {
      if (identityOf(parent_, names_.backupName) != record.targetIdentity) {
        return Outcome::manualActionRequired;
      }
      if (record.state != State::completed) {
        persist(record, State::targetActivated);
        persist(record, State::completed);
      }
      RemoveBackupTreeChecked(parent_, names_.backupName, record.targetIdentity,
                              {.clock = platform::SystemClock(), .unlinkLinkedFiles = true});
      flush(parent_);
    }
    return finish(Outcome::rolledForward);
  }

  // Only from prepared: the owner never accepted the commit, so the target never moved. The old
  // installation in place, by its identity, proves the roll back; a stage gone from both its names
  // leaves nothing to move back.
  Outcome rollBack(const Record& record) {
    if (record.state != State::prepared || !openStageParent(record)) {
      return Outcome::manualActionRequired;
    }
    const Situation now = observe(record);
    if (!now.target || now.backup || (now.originalStage && now.prepared) ||
        identityOf(parent_, names_.targetName) != record.targetIdentity) {
      return Outcome::manualActionRequired;
    }
    if (now.prepared) {
      if (!isStage(parent_, names_.preparedName, record)) {
        return Outcome::manualActionRequired;
      }
      move(parent_, names_.preparedName, stageParent_, record.originalStageName);
    }
    const bool stageLeft = now.originalStage || now.prepared;
    if ((stageLeft && !isStage(stageParent_, record.originalStageName, record)) ||
        identityOf(parent_, names_.targetName) != record.targetIdentity) {
      return Outcome::manualActionRequired;
    }
    return finish(Outcome::rolledBack);
  }

  bool openStageParent(const Record& record) {
    stageParent_ = OpenRecoveryDirectory(record.originalStageParentPath, owner_.trustedOwner_);
    return QueryFileIdentityRejectingLinks(stageParent_) == record.stageParentIdentity;
  }

  Situation observe(const Record& record) {
    return Situation{.target = present(parent_, names_.targetName),
                     .originalStage = present(stageParent_, record.originalStageName),
                     .prepared = present(parent_, names_.preparedName),
                     .backup = present(parent_, names_.backupName)};
  }

  Outcome finish(Outcome outcome) {
    journal_->removeJournalFile();
    flush(parent_);
    if (owner_.onJournalRemoved_) {
      owner_.onJournalRemoved_(outcome);
    }
    // The lock goes last: a transaction whose clean-up failed stays locked against new installs.
    DeleteExactHandle(lock_);
    lock_.reset();
    flush(parent_);
    if (owner_.onLockReleased_) {
      owner_.onLockReleased_(outcome);
    }
    return outcome;
  }

  void persist(Record& record, State state) {
    record.state = state;
    journal_->persistTransition(record);
    flush(parent_);
  }

  // Moves a directory by its handle, never replacing, then flushes where it left and where it went.
  void move(const FileHandle& source, std::string_view from, const FileHandle& destination,
            std::string_view to) {
    FileHandle entry = OpenRelativeNt(source, from, kRecoveryDirectoryOpen);
    RenameRelativeByHandle(entry, destination, to, false, platform::SystemEntryRenamer(),
                           platform::SystemClock());
    flush(source);
    if (&destination != &source) {
      flush(destination);
    }
  }

  void flush(const FileHandle& directory) {
    FlushHandle(directory);
    if (owner_.volumeBarrier_) {
      VolumeDurabilityBarrier(directory);
    }
  }

  static bool present(const FileHandle& directory, std::string_view name) {
    return OpenRelativeChecked(directory, name);
  }

  static FileIdentity identityOf(const FileHandle& directory, std::string_view name) {
    return QueryFileIdentityRejectingLinks(OpenRelativeNt(directory, name, kRecoveryDirectoryOpen));
  }

  // The directory is the recorded stage and holds the expected payload.
  bool isStage(const FileHandle& directory, std::string_view name, const Record& record) {
    return identityOf(directory, name) == record.stageIdentity && payloadMatches(directory, name);
  }

  bool payloadMatches(const FileHandle& directory, std::string_view name) {
    try {
      const PayloadIdentity identity = owner_.verifier_.verify(directory, name);
      return identity == owner_.expectedPayloadIdentity_ && !identity.packageId.empty() &&
             !identity.authenticodePublisher.empty() && !identity.packageIdentitySha256.empty() &&
             !identity.stageProvenanceSha256.empty() && !identity.artifactSha256.empty() &&
             !identity.executableRelativePath.empty() && !identity.executableSha256.empty();
    } catch (const std::exception&) {
      return false;
    }
  }

  DirectoryTransactionRecovery& owner_;
  const JournalFileNames& names_;
  FileHandle parent_;
  FileHandle stageParent_;
  FileHandle lock_;
  std::optional<WindowsTransactionJournal> journal_;
  bool lockRemade_ = false;
};

DirectoryTransactionRecovery::DirectoryTransactionRecovery(DirectoryRecoveryOptions options)
    : expectedPayloadIdentity_(std::move(options.expectedPayloadIdentity)),
      verifier_(options.verifier),
      liveness_(options.liveness),
      rollBackOnly_(options.rollBackOnly),
      onJournalRemoved_(std::move(options.onJournalRemoved)),
      onLockReleased_(std::move(options.onLockReleased)),
      beforeResolve_(std::move(options.beforeResolve)),
      volumeBarrier_(options.volumeBarrier),
      trustedOwner_(options.trustedOwner) {
  const SplitDirectoryPath target = SplitAbsoluteDirectoryPath(options.targetPath);
  parentPath_ = target.parent;
  names_ = DeriveJournalFileNames(target.leaf, options.transactionId);
}

DirectoryRecoveryOutcome DirectoryTransactionRecovery::recover() noexcept {
  failure_ = nullptr;
  try {
    Run run(*this);
    return run.execute();
  } catch (const std::exception&) {
    // A failed step, or a failed callback, leaves the target for manual action; recovery still
    // reports an outcome, and keeps the failure for the caller to judge.
    failure_ = std::current_exception();
    return Outcome::manualActionRequired;
  } catch (...) {
    // A callback may throw anything; what is not a standard exception cannot be judged.
    return Outcome::manualActionRequired;
  }
}

}  // namespace hoistwarden::transactions
