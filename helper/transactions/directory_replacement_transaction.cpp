/*
 * Swaps a target directory for a staged one through a sequence of flushed renames, each followed
 * by a journal state that recovery can read. The constructor pins and checks the directories and
 * fills record_; prepare takes the lock, writes the journal and moves the stage; commit or cancel
 * finishes. The flags prepared_, journalActive_, cancelled_ and committed_ decide which call is
 * allowed next, and they are set only after the work they stand for has succeeded. The lock file
 * outlives the journal, so a journal on disk is not left without its lock by a normal ending.
 */
#include "transactions/directory_replacement_transaction.h"

#include <cerrno>
#include <exception>
#include <utility>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"
#include "platform/test_build_hooks.h"
#include "transactions/process_start_identity_lookup.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_lock_binding.h"
#include "transactions/windows_file_transaction_error.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenDisposition;
using platform::OpenKind;
using State = WindowsTransactionJournalState;
using ReplacementCheckpoint = TransactionCheckpoint;
using namespace core::helper_event_row;

constexpr std::string_view kForbiddenNameCharacters = "\\/:*?\"<>|";

const RelativeOpenRequest kReplacementDirectoryOpen{.access = OpenAccess::read, .kind = OpenKind::directory};

// Refuses a caller's handle that cannot serve: reports the handle event and raises `invalid`.
void RequirePinned(bool usable, std::string_view invalid) {
  if (!usable) {
    core::ReportHelperEvent(kDirectoryHandleFailure);
    throw WindowsFileTransactionError(invalid);
  }
}

// The name must be a single component, because it is later opened and renamed relative to the
// parent. For example "a/b" is refused for its slash and "stage.1" passes, unless the target
// itself is called "stage.1".
bool IsAcceptableStageName(const std::string& stageName, const std::string& targetName) {
  return !stageName.empty() && stageName != targetName &&
         stageName.find_first_of(kForbiddenNameCharacters) == std::string::npos;
}

}  // namespace

// Checks everything that can be checked without changing the disk, then fills the record that
// prepare will write. A throw here leaves no lock, journal or moved directory behind. The scope's
// row is reassigned before each group of checks so that it matches the step in progress.
WindowsDirectoryTransaction::WindowsDirectoryTransaction(DirectoryTransactionOptions options)
    : targetParentPath_(options.targetParent.path),
      stageName_(options.stageRoot.name()),
      ownerProcessId_(options.ownerProcessId),
      expectedPayloadIdentity_(std::move(options.expectedPayloadIdentity)),
      verifier_(options.verifier),
      callbacks_(std::move(options.callbacks)),
      onDirectoryFlushed_(std::move(options.onDirectoryFlushed)),
      beforeStageMove_(std::move(options.beforeStageMove)),
      trustedOwner_(options.trustedOwner),
      renamer_(options.renamer),
      clock_(options.clock) {
  // The prepared, backup, journal and lock names are all derived from the target name and
  // transaction id in one place, so the record and the renames use the same ones.
  names_ = DeriveJournalFileNames(options.targetName, options.transactionId);
  ownerProcessStartIdentity_ = options.ownerStartIdentity
                                   ? *options.ownerStartIdentity
                                   : GetProcessStartIdentityById(ownerProcessId_, options.processes);

  RequirePinned(options.targetParent.handle.valid(), file_transaction_message::kPinnedTargetParentInvalid);
  RequirePinned(options.stageRoot.valid(), file_transaction_message::kPinnedStageRootInvalid);
  RequirePinned(options.stageRoot.hasParent(), file_transaction_message::kPinnedStageParentInvalid);
  targetParent_ = options.targetParent.handle.share();
  const FileHandle callerStageParent = options.stageRoot.containingDirectory();

  core::FailureEventScope scope(kTargetRequestFailure);
  if (!IsAcceptableStageName(stageName_, names_.targetName)) {
    throw WindowsFileTransactionError(file_transaction_message::kStageNameRejected);
  }
  targetParentIdentity_ = QueryFileIdentityRejectingLinks(targetParent_);
  stageParentIdentity_ = QueryFileIdentityRejectingLinks(callerStageParent);
  scope.row = kStageAuthorizationFailure;
  // Comparing identities rather than paths proves that both handles reach one directory. The later
  // moves depend on it, since they all stay inside targetParent_.
  if (targetParentIdentity_ != stageParentIdentity_) {
    throw WindowsFileTransactionError(file_transaction_message::kParentIdentitiesDiffer);
  }
  // One directory: the target parent's handle serves as the stage parent's from here on.
  stageParent_ = targetParent_.share();
  scope.row = kTargetRequestFailure;
  checkParentPath(targetParent_, file_transaction_message::kTargetParentChanged);
  scope.row = kStageAuthorizationFailure;
  checkParentPath(stageParent_, file_transaction_message::kStageParentChanged);

  scope.row = kTargetMarkerFailure;
  target_ = OpenRelativeNt(targetParent_, names_.targetName, kReplacementDirectoryOpen);
  targetIdentity_ = QueryFileIdentityRejectingLinks(target_);

  scope.row = kDirectoryHandleFailure;
  stageIdentity_ = QueryFileIdentityRejectingLinks(options.stageRoot);
  if (!stageIdentity_.directory) {
    throw WindowsFileTransactionError(file_transaction_message::kStageRootNotDirectory);
  }
  {
    // The caller's handle and the stage name arrive separately. Opening the name afresh and
    // comparing identities ties them together before any rename relies on the name.
    const FileHandle named = OpenRelativeNt(stageParent_, stageName_, kReplacementDirectoryOpen);
    if (QueryFileIdentityRejectingLinks(named) != stageIdentity_) {
      throw WindowsFileTransactionError(file_transaction_message::kStageLocatorMismatch);
    }
  }
  // A rename cannot cross file systems, and equal parents do not rule this out: either child could
  // be a mount point.
  if (stageIdentity_.volumeSerial != targetIdentity_.volumeSerial) {
    throw WindowsFileTransactionError(file_transaction_message::kVolumesDiffer);
  }
  // The stage root moves by (parent, name): bind it to the name just proven to refer to it.
  stageRoot_ = options.stageRoot.share();
  stageRoot_.rebind(stageParent_, stageName_);

  scope.row = kPayloadIdentityFailure;
  checkPayload(stageParent_, stageName_);

  scope.row = kTargetMarkerFailure;
  record_.transactionId = names_.transactionId;
  record_.ownerProcessId = ownerProcessId_;
  record_.ownerProcessStartIdentity = ownerProcessStartIdentity_;
  record_.targetName = names_.targetName;
  record_.originalStageParentPath = targetParentPath_;
  record_.originalStageName = stageName_;
  record_.preparedName = names_.preparedName;
  record_.backupName = names_.backupName;
  record_.lockName = names_.targetLockName;
  record_.parentIdentity = targetParentIdentity_;
  record_.stageParentIdentity = stageParentIdentity_;
  record_.targetIdentity = targetIdentity_;
  record_.stageIdentity = stageIdentity_;
  record_.expectedPayloadIdentity = expectedPayloadIdentity_;
  // The record says prepared although nothing has been written yet. This lets
  // initialJournalSnapshot give the text before prepare runs.
  record_.state = State::prepared;
  requireNoArtifacts();
}

WindowsDirectoryTransaction::~WindowsDirectoryTransaction() {
  if (!lock_.valid()) {
    return;
  }
  bool release = committed_;
  if (!release && !journalActive_) {
    try {
      // journalActive_ is also false when a journal write failed partway, so the disk is asked
      // instead. Either file, the journal or its next version, is enough to keep the lock.
      release = !OpenRelativeChecked(targetParent_, names_.journalName) &&
                !OpenRelativeChecked(targetParent_, names_.journalNextName);
    } catch (const std::exception&) {
      // When the journal's absence cannot be proven the target stays locked for recovery.
      release = false;
    }
  }
  if (release) {
    releaseLockQuietly();
  }
  // This closes the handle only. If the lock was not released above, its file stays in the parent
  // and still blocks other transactions.
  lock_.reset();
}

std::string WindowsDirectoryTransaction::initialJournalSnapshot() const {
  // journalActive_ is tested as well as prepared_ because a prepare that failed after writing the
  // journal leaves prepared_ false.
  if (prepared_ || cancelled_ || committed_ || journalActive_) {
    throw WindowsFileTransactionError(file_transaction_message::kInitialSnapshotUnavailable);
  }
  return SerializeJournalRecord(record_);
}

// The order is check, lock, journal, check again, move. The journal must be durable before the
// stage leaves its own name, or a crash after the move would leave a renamed stage with no record
// of where it came from.
void WindowsDirectoryTransaction::prepare() {
  core::FailureEventScope scope(kTargetRequestFailure);
  if (prepared_ || cancelled_ || committed_) {
    throw WindowsFileTransactionError(file_transaction_message::kPreparedTwice);
  }
  scope.row = kStageAuthorizationFailure;
  checkParentPath(targetParent_, file_transaction_message::kTargetParentChanged);
  scope.row = kTargetRequestFailure;
  checkParentPath(stageParent_, file_transaction_message::kStageParentChanged);

  scope.row = kDirectoryHandleFailure;
  checkRetainedIdentity(stageParent_, stageName_, stageIdentity_);
  scope.row = kPayloadIdentityFailure;
  checkPayload(stageParent_, stageName_);
  scope.row = kTargetMarkerFailure;
  checkRetainedIdentity(targetParent_, names_.targetName, targetIdentity_);

  scope.row = kParentMutationFailure;
  // Repeats the constructor's test, since time may have passed between construction and this call.
  requireNoArtifacts();

  scope.row = kDirectoryHandleFailure;
  acquireLock();

  journal_.emplace(targetParent_, names_);
  scope.row = kTargetRequestFailure;
  journal_->persistTransition(record_);
  durableFlush(targetParent_);
  // Set only after the flush. A throw from the write or the flush leaves it false, which is why
  // the destructor and cancelFailedPrepare look for the journal files themselves.
  journalActive_ = true;

  scope.row = kStageAuthorizationFailure;
  // The first round of checks ran before the lock was held, so the stage is examined once more
  // directly before it moves.
  checkParentPath(stageParent_, file_transaction_message::kStageParentChanged);
  scope.row = kDirectoryHandleFailure;
  checkRetainedIdentity(stageParent_, stageName_, stageIdentity_);
  scope.row = kPayloadIdentityFailure;
  checkPayload(stageParent_, stageName_);
  scope.row = kTargetMarkerFailure;
  verifier_.releaseRetainedHandles();
  if (beforeStageMove_) {
    beforeStageMove_();
  }

  scope.row = kDirectoryHandleFailure;
  durableRename(stageRoot_, names_.preparedName, ReplacementCheckpoint::beforeStageMove,
                ReplacementCheckpoint::afterStageMove, ReplacementCheckpoint::afterStageMoveFlush);
  // Set last, so a failure in the move or its flush leaves it false even if the stage already has
  // its prepared name. cancelFailedPrepare handles both positions.
  prepared_ = true;
}

std::string WindowsDirectoryTransaction::preparedJournalSnapshot() const {
  if (!prepared_ || !journalActive_ || cancelled_) {
    throw WindowsFileTransactionError(file_transaction_message::kPreparedSnapshotUnavailable);
  }
  return SerializeJournalRecord(record_);
}

void WindowsDirectoryTransaction::acceptCommit() {
  if (!prepared_ || !journalActive_ || cancelled_ || committed_ || commitAccepted_) {
    throw WindowsFileTransactionError(file_transaction_message::kCannotAcceptCommit);
  }
  // The state is still prepared, so this rewrites the same record instead of advancing it. If the
  // write or flush throws, commitAccepted_ stays false and the call may be repeated.
  journal_->persistTransition(record_);
  durableFlush(targetParent_);
  commitAccepted_ = true;
}

// The journal goes from prepared to backupCreated, targetActivated and completed, and each state
// is written after the rename it describes has been flushed. A crash can therefore leave the
// journal one move behind the directory names but not ahead of them. Failures are thrown; the only
// value returned is 0.
int WindowsDirectoryTransaction::commit() {
  if (!prepared_ || !journalActive_ || cancelled_ || committed_) {
    throw WindowsFileTransactionError(file_transaction_message::kNotPreparedForCommit);
  }
  checkPrepared();
  checkParentPath(targetParent_, file_transaction_message::kTargetParentChanged);

  // The handle from construction is dropped and the name opened again, so the rename below acts on
  // what the name refers to now. The identity check then requires this to be the directory pinned
  // at the start.
  target_.reset();
  target_ = OpenRelativeNt(targetParent_, names_.targetName, kReplacementDirectoryOpen);
  if (QueryFileIdentityRejectingLinks(target_) != targetIdentity_) {
    throw WindowsFileTransactionError(file_transaction_message::kTargetIdentityChanged);
  }
  checkRetainedIdentity(targetParent_, names_.targetName, targetIdentity_);

  core::ReportHelperEvent(kBackupStart);
  {
    core::FailureEventScope scope(kBackupFailure);
    durableRename(target_, names_.backupName, ReplacementCheckpoint::beforeBackupMove,
                  ReplacementCheckpoint::afterBackupMove, ReplacementCheckpoint::afterBackupMoveFlush);
    persist(State::backupCreated);
  }
  platform::CrashAtTestCheckpoint(platform::TestCrashCheckpoint::backupCreated);
  core::ReportHelperEvent(kBackupSuccess);

  // The target name is vacant at this point, so the prepared stage is verified again before it
  // takes that place.
  checkPrepared();
  core::ReportHelperEvent(kMoveStart);
  {
    core::FailureEventScope scope(kMoveFailure);
    durableRename(stageRoot_, names_.targetName, ReplacementCheckpoint::beforeActivationMove,
                  ReplacementCheckpoint::afterActivationMove,
                  ReplacementCheckpoint::afterActivationMoveFlush);
    persist(State::targetActivated);
  }
  platform::CrashAtTestCheckpoint(platform::TestCrashCheckpoint::targetActivated);
  core::ReportHelperEvent(kMoveSuccess);

  // The target name must now carry the stage's identity, not the old target's. This and the
  // payload check come before completed is recorded, while the old tree still exists under the
  // backup name.
  checkRetainedIdentity(targetParent_, names_.targetName, stageIdentity_);
  checkPayload(targetParent_, names_.targetName);
  verifier_.releaseRetainedHandles();

  persist(State::completed);
  core::ReportHelperEvent(kCleanupStart);
  {
    core::FailureEventScope scope(kCleanupFailure);
    // target_ still refers to the old directory, now under its backup name, so it is closed before
    // that tree is removed. Passing targetIdentity_ tells the removal which directory is expected
    // there.
    target_.reset();
    RemoveBackupTreeChecked(targetParent_, names_.backupName, targetIdentity_,
                            {.clock = platform::SystemClock(), .unlinkLinkedFiles = true});
    durableFlush(targetParent_);
    removeJournalAndLock(callbacks_.onCommitJournalRemoved, callbacks_.onCommitLockReleased);
    // Reached only once the backup, journal and lock are gone. A throw earlier in the cleanup
    // leaves committed_ false and journalActive_ true, so the destructor keeps any lock still
    // held.
    committed_ = true;
    durableFlush(targetParent_);
  }
  core::ReportHelperEvent(kCleanupSuccess);
  return 0;
}

// Undoes prepare while the target is still in place under its own name. Both directories are
// checked before the move back and again after it, and only then is the journal given up.
void WindowsDirectoryTransaction::cancel() {
  if (!prepared_ || !journalActive_ || cancelled_ || committed_) {
    throw WindowsFileTransactionError(file_transaction_message::kNotCancellable);
  }
  core::ReportHelperEvent(kRollbackStart);
  core::FailureEventScope scope(kRollbackFailure);
  checkParentPath(targetParent_, file_transaction_message::kTargetParentChanged);
  checkParentPath(stageParent_, file_transaction_message::kStageParentChanged);
  checkPrepared();
  checkRetainedIdentity(targetParent_, names_.targetName, targetIdentity_);

  rename(stageRoot_, stageParent_, stageName_);
  // The stage's return must be durable before the journal goes. Otherwise a crash could bring back
  // the prepared name with no journal left to explain it.
  durableFlush(stageParent_);

  checkRetainedIdentity(stageParent_, stageName_, stageIdentity_);
  checkPayload(stageParent_, stageName_);
  checkRetainedIdentity(targetParent_, names_.targetName, targetIdentity_);

  removeJournalAndLock(callbacks_.onCancelJournalRemoved, callbacks_.onCancelLockReleased);
  cancelled_ = true;
  journalActive_ = false;
  durableFlush(targetParent_);
  core::ReportHelperEvent(kRollbackSuccess);
}

// Prepare can stop at any step, so each piece of cleanup here first tests whether its part was
// done. A stage that never moved, a journal that was never active and a lock that was never taken
// are each passed over.
void WindowsDirectoryTransaction::cancelFailedPrepare() {
  if (prepared_) {
    cancel();
    return;
  }
  if (cancelled_ || committed_) {
    throw WindowsFileTransactionError(file_transaction_message::kNotCancellable);
  }
  core::ReportHelperEvent(kRollbackStart);
  core::FailureEventScope scope(kRollbackFailure);
  checkParentPath(targetParent_, file_transaction_message::kTargetParentChanged);
  // A stage move whose flush failed left the stage under its prepared name.
  if (!OpenRelativeChecked(stageParent_, stageName_)) {
    rename(stageRoot_, stageParent_, stageName_);
    durableFlush(stageParent_);
  }
  checkRetainedIdentity(stageParent_, stageName_, stageIdentity_);
  checkRetainedIdentity(targetParent_, names_.targetName, targetIdentity_);
  if (journalActive_) {
    journal_->removeJournalFile();
    durableFlush(targetParent_);
  }
  // Catches a journal write that failed and left a file although journalActive_ is false. The
  // throw comes before the lock is released, so the target stays locked along with the remaining
  // journal.
  if (OpenRelativeChecked(targetParent_, names_.journalName) ||
      OpenRelativeChecked(targetParent_, names_.journalNextName)) {
    throw WindowsFileTransactionError(file_transaction_message::kNotCancellable);
  }
  // Both cancel callbacks run even if this attempt had no journal or lock to remove, so the caller
  // sees the same sequence as after cancel.
  if (callbacks_.onCancelJournalRemoved) {
    callbacks_.onCancelJournalRemoved();
  }
  if (lock_.valid()) {
    releaseLock();
  }
  if (callbacks_.onCancelLockReleased) {
    callbacks_.onCancelLockReleased();
  }
  cancelled_ = true;
  journalActive_ = false;
  core::ReportHelperEvent(kRollbackSuccess);
}

// Needs a held lock and gives it up, so a second call throws. The flush makes the deletion of the
// lock file durable in the parent.
void WindowsDirectoryTransaction::releaseLock() {
  if (!lock_.valid()) {
    throw WindowsFileTransactionError(file_transaction_message::kLockUnavailableForRelease);
  }
  DeleteExactHandle(lock_);
  lock_.reset();
  durableFlush(targetParent_);
}

// The journal goes first and its removal is flushed before the lock is touched. In the reverse
// order another transaction could lock the target while this journal was still there. Each
// callback runs only after the removal it reports has been flushed.
void WindowsDirectoryTransaction::removeJournalAndLock(const std::function<void()>& journalRemoved,
                                                       const std::function<void()>& lockReleased) {
  journal_->removeJournalFile();
  durableFlush(targetParent_);
  if (journalRemoved) {
    journalRemoved();
  }
  releaseLock();
  if (lockReleased) {
    lockReleased();
  }
}

// The callback runs only when the flush succeeded, because a failing FlushHandle throws past it.
void WindowsDirectoryTransaction::durableFlush(const FileHandle& directory) {
  FlushHandle(directory);
  if (onDirectoryFlushed_) {
    onDirectoryFlushed_(directory);
  }
}

// Throws unless the directory passes the ownership test and still has its recorded path. If it was
// pinned as /srv/app and has since been renamed to /srv/old, the handle still works but the
// comparison fails with the caller's message. One stored path serves both parents because they are
// the same directory.
void WindowsDirectoryTransaction::checkParentPath(const FileHandle& directory,
                                                  std::string_view changed) const {
  if (!IsOwnerControlled(directory, trustedOwner_)) {
    throw WindowsFileTransactionError(file_transaction_message::kParentNotOwnerControlled);
  }
  // The path the journal records must still name the held directory: the kernel's name of the open
  // directory is compared, nothing is resolved again.
  std::string current;
  if (platform::FinalPathOfDescriptor(directory.descriptor(), current) != 0) {
    throw WindowsFileTransactionError(file_transaction_message::kParentOpenFailed);
  }
  if (current != targetParentPath_) {
    throw WindowsFileTransactionError(changed);
  }
}

// Opens the name afresh instead of trusting a held handle, since a handle would keep following its
// object after the name had been given to another. A name that cannot be opened and a name with a
// different object raise different messages.
void WindowsDirectoryTransaction::checkRetainedIdentity(const FileHandle& directory, std::string_view name,
                                                        const FileIdentity& expected) const {
  FileIdentity identity;
  try {
    identity = QueryFileIdentityRejectingLinks(OpenRelativeNt(directory, name, kReplacementDirectoryOpen));
  } catch (const std::exception&) {
    throw WindowsFileTransactionError(file_transaction_message::kRetainedIdentityUnavailable);
  }
  if (identity != expected) {
    throw WindowsFileTransactionError(file_transaction_message::kRetainedIdentityChanged);
  }
}

void WindowsDirectoryTransaction::checkPayload(const FileHandle& directory, std::string_view name) {
  PayloadIdentity identity;
  try {
    identity = verifier_.verify(directory, name);
  } catch (const WindowsFileTransactionError&) {
    // Errors already of the transaction's own type keep their message; other standard exceptions
    // become the general verification failure.
    throw;
  } catch (const std::exception&) {
    throw WindowsFileTransactionError(file_transaction_message::kPayloadVerificationFailed);
  }
  if (identity != expectedPayloadIdentity_) {
    throw WindowsFileTransactionError(file_transaction_message::kPayloadIdentityChanged);
  }
}

// Valid only while the stage has its prepared name, that is between prepare's move and the
// activation move or the move back in cancel.
void WindowsDirectoryTransaction::checkPrepared() {
  checkRetainedIdentity(targetParent_, names_.preparedName, stageIdentity_);
  checkPayload(targetParent_, names_.preparedName);
  verifier_.releaseRetainedHandles();
}

// The target lock's final name is left out on purpose of this list: whether it is free is settled
// by the rename in acquireLock, which tests and claims it in one step.
void WindowsDirectoryTransaction::requireNoArtifacts() const {
  for (const std::string* name : {&names_.preparedName, &names_.backupName, &names_.journalName,
                                  &names_.journalNextName, &names_.lockNextName}) {
    if (OpenRelativeChecked(targetParent_, *name)) {
      throw WindowsFileTransactionError(file_transaction_message::kArtifactExists);
    }
  }
}

// The lock file is created and filled under its next name and then renamed, so the target lock
// name does not appear with its binding half written. lock_ is assigned only after the flush, so a
// valid lock_ means the lock was fully taken.
void WindowsDirectoryTransaction::acquireLock() {
  try {
    FileHandle lock = OpenRelativeNt(targetParent_, names_.lockNextName,
                                     RelativeOpenRequest{.access = OpenAccess::readWrite,
                                                         .kind = OpenKind::nonDirectory,
                                                         .disposition = OpenDisposition::createNew,
                                                         .exclusive = true});
    try {
      WriteTransactionLockBinding(lock, names_.transactionId);
      // Never replacing: while another transaction holds the target lock the name exists.
      rename(lock, targetParent_, names_.targetLockName);
      if (const int error = platform::TestFailureAt(platform::TestFailurePoint::targetLockFlush)) {
        RaiseJournalError(WindowsTransactionJournalErrorKind::ioFailure, journal_message::kFlushFailed,
                          error);
      }
      durableFlush(targetParent_);
    } catch (const std::exception&) {
      // The failure may come before or after the rename, so the file is deleted through its handle
      // and not by one fixed name.
      DeleteExactHandle(lock);
      lock.reset();
      durableFlush(targetParent_);
      throw;
    }
    lock_ = std::move(lock);
  } catch (const WindowsTransactionJournalError& error) {
    ThrowFileTransactionError(
        std::string(file_transaction_message::kLockAcquisitionFailedPrefix) + error.what(), error.code());
  }
}

void WindowsDirectoryTransaction::rename(FileHandle& handle, const FileHandle& directory,
                                         std::string_view newName) {
  // The false argument forbids replacing, so an existing entry under the new name makes the move
  // fail instead of being overwritten.
  RenameRelativeByHandle(handle, directory, newName, false, renamer_, clock_);
}

// Moves within the target parent and flushes it. The moved checkpoint lies inside the try, so a
// fault there is reported like a failed rename or flush, while the before and flushed checkpoints
// lie outside and their exceptions pass unchanged.
void WindowsDirectoryTransaction::durableRename(FileHandle& handle, std::string_view newName,
                                                ReplacementCheckpoint before, ReplacementCheckpoint moved,
                                                ReplacementCheckpoint flushed) {
  RunFaultCheckpoint(before);
  try {
    rename(handle, targetParent_, newName);
    RunFaultCheckpoint(moved);
    durableFlush(targetParent_);
  } catch (const WindowsFileTransactionError&) {
    throw;
  } catch (const WindowsTransactionJournalError& error) {
    // The journal error's code is carried over so that the cause survives the change of type;
    // other exceptions have none to give and are reported with 0.
    ThrowFileTransactionError(file_transaction_message::kDurableRenameFailed, error.code());
  } catch (const std::exception&) {
    ThrowFileTransactionError(file_transaction_message::kDurableRenameFailed, 0);
  }
  RunFaultCheckpoint(flushed);
}

// The state is set first because the journal writes the whole record. Call it only once the disk
// already matches the new state.
void WindowsDirectoryTransaction::persist(State state) {
  record_.state = state;
  journal_->persistTransition(record_);
  durableFlush(targetParent_);
}

// Used by the destructor, so nothing may escape. It calls FlushHandle directly instead of
// durableFlush, which keeps the caller's flush callback from running during destruction.
void WindowsDirectoryTransaction::releaseLockQuietly() noexcept {
  try {
    DeleteExactHandle(lock_);
    lock_.reset();
    if (targetParent_.valid()) {
      FlushHandle(targetParent_);
    }
  } catch (const std::exception&) {
    // Destruction cannot report; a lock file left behind keeps the target safe for recovery.
    lock_.reset();
  }
}

}  // namespace hoistwarden::transactions
