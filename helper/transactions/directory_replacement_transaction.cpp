#include "transactions/directory_replacement_transaction.h"

#include <cerrno>
#include <exception>
#include <utility>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "platform/directory_path.h"
#include "platform/file_system_calls.h"
#include "transactions/directory_transaction_paths.h"
#include "transactions/process_start_identity.h"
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
namespace message = file_transaction_message;
namespace checkpoint = transaction_checkpoint;
using namespace core::helper_event_row;

constexpr std::string_view kForbiddenNameCharacters = "\\/:*?\"<>|";

const RelativeOpenRequest kDirectoryOpen{.access = OpenAccess::read, .kind = OpenKind::directory};

// A duplicate of a caller's directory handle; failures report the handle event and raise `invalid`.
FileHandle DuplicatePinned(const FileHandle& handle, std::string_view invalid) {
  platform::OwnedHandle copy;
  if (!handle.valid() || platform::DuplicateDescriptor(handle.descriptor(), copy) != 0) {
    core::ReportHelperEvent(kDirectoryHandleFailure);
    throw WindowsFileTransactionError(invalid);
  }
  return FileHandle(std::move(copy));
}

FileHandle DuplicateWithParent(const FileHandle& handle, const FileHandle& parent, std::string name) {
  platform::OwnedHandle copy;
  platform::OwnedHandle parentCopy;
  if (platform::DuplicateDescriptor(handle.descriptor(), copy) != 0 ||
      platform::DuplicateDescriptor(parent.descriptor(), parentCopy) != 0) {
    throw WindowsFileTransactionError(message::kPinnedStageRootInvalid);
  }
  return FileHandle(std::move(copy), std::move(parentCopy), std::move(name));
}

bool IsAcceptableStageName(const std::string& stageName, const std::string& targetName) {
  return !stageName.empty() && stageName != targetName &&
         stageName.find_first_of(kForbiddenNameCharacters) == std::string::npos;
}

}  // namespace

WindowsDirectoryTransaction::WindowsDirectoryTransaction(
    std::string_view targetPath, std::string_view stagePath, std::string_view transactionId,
    std::uint32_t ownerProcessId, PayloadIdentity expectedPayloadIdentity,
    WindowsInstallPayloadVerifier& verifier, const FileHandle& targetParent, const FileHandle& stageRoot,
    WindowsTransactionFaultInjector* injector, PreparedTransactionCallbacks callbacks,
    std::optional<std::uint64_t> ownerStartIdentity, DirectoryFlushed onDirectoryFlushed,
    std::function<void()> beforeStageMove)
    : ownerProcessId_(ownerProcessId),
      expectedPayloadIdentity_(std::move(expectedPayloadIdentity)),
      verifier_(verifier),
      injector_(injector != nullptr ? injector : &noInjector_),
      callbacks_(std::move(callbacks)),
      onDirectoryFlushed_(std::move(onDirectoryFlushed)),
      beforeStageMove_(std::move(beforeStageMove)) {
  const SplitDirectoryPath target = SplitAbsoluteDirectoryPath(targetPath);
  const SplitDirectoryPath stage = SplitAbsoluteDirectoryPath(stagePath);
  targetParentPath_ = target.parent;
  stageParentPath_ = stage.parent;
  stageName_ = stage.leaf;
  names_ = DeriveJournalFileNames(target.leaf, transactionId);
  ownerProcessStartIdentity_ =
      ownerStartIdentity ? *ownerStartIdentity : GetProcessStartIdentityById(ownerProcessId_);

  targetParent_ = DuplicatePinned(targetParent, message::kPinnedTargetParentInvalid);
  stageParent_ = DuplicatePinned(targetParent, message::kPinnedStageParentInvalid);
  const FileHandle pinnedStageRoot = DuplicatePinned(stageRoot, message::kPinnedStageRootInvalid);

  core::FailureEventScope scope(kTargetRequestFailure);
  if (stageParentPath_ != targetParentPath_ || !IsAcceptableStageName(stageName_, names_.targetName)) {
    throw WindowsFileTransactionError(message::kStageNameRejected);
  }
  targetParentIdentity_ = QueryFileIdentityRejectingLinks(targetParent_);
  stageParentIdentity_ = QueryFileIdentityRejectingLinks(stageParent_);
  scope.row = kStageAuthorizationFailure;
  if (targetParentIdentity_ != stageParentIdentity_) {
    throw WindowsFileTransactionError(message::kParentIdentitiesDiffer);
  }
  scope.row = kTargetRequestFailure;
  checkParentPath(targetParentPath_, targetParentIdentity_, message::kTargetParentChanged);
  scope.row = kStageAuthorizationFailure;
  checkParentPath(stageParentPath_, stageParentIdentity_, message::kStageParentChanged);

  scope.row = kTargetMarkerFailure;
  target_ = OpenRelativeNt(targetParent_, names_.targetName, kDirectoryOpen);
  targetIdentity_ = QueryFileIdentityRejectingLinks(target_);

  scope.row = kDirectoryHandleFailure;
  stageIdentity_ = QueryFileIdentityRejectingLinks(pinnedStageRoot);
  if (!stageIdentity_.directory) {
    throw WindowsFileTransactionError(message::kStageRootNotDirectory);
  }
  {
    const FileHandle named = OpenRelativeNt(stageParent_, stageName_, kDirectoryOpen);
    if (QueryFileIdentityRejectingLinks(named) != stageIdentity_) {
      throw WindowsFileTransactionError(message::kStageLocatorMismatch);
    }
  }
  if (stageIdentity_.volumeSerial != targetIdentity_.volumeSerial) {
    throw WindowsFileTransactionError(message::kVolumesDiffer);
  }
  // The stage root moves by (parent, name): bind it to the name just proven to refer to it.
  stageRoot_ = DuplicateWithParent(pinnedStageRoot, stageParent_, stageName_);

  scope.row = kPayloadIdentityFailure;
  checkPayload(stageParent_, stageName_);

  scope.row = kTargetMarkerFailure;
  record_.transactionId = names_.transactionId;
  record_.ownerProcessId = ownerProcessId_;
  record_.ownerProcessStartIdentity = ownerProcessStartIdentity_;
  record_.targetName = names_.targetName;
  record_.originalStageParentPath = stageParentPath_;
  record_.originalStageName = stageName_;
  record_.preparedName = names_.preparedName;
  record_.backupName = names_.backupName;
  record_.lockName = names_.targetLockName;
  record_.parentIdentity = targetParentIdentity_;
  record_.stageParentIdentity = stageParentIdentity_;
  record_.targetIdentity = targetIdentity_;
  record_.stageIdentity = stageIdentity_;
  record_.expectedPayloadIdentity = expectedPayloadIdentity_;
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
  lock_.reset();
}

std::string WindowsDirectoryTransaction::initialJournalSnapshot() const {
  if (prepared_ || cancelled_ || committed_ || journalActive_) {
    throw WindowsFileTransactionError(message::kInitialSnapshotUnavailable);
  }
  return SerializeJournalRecord(record_);
}

void WindowsDirectoryTransaction::prepare() {
  core::FailureEventScope scope(kTargetRequestFailure);
  if (prepared_ || cancelled_ || committed_) {
    throw WindowsFileTransactionError(message::kPreparedTwice);
  }
  scope.row = kStageAuthorizationFailure;
  checkParentPath(targetParentPath_, targetParentIdentity_, message::kTargetParentChanged);
  scope.row = kTargetRequestFailure;
  checkParentPath(stageParentPath_, stageParentIdentity_, message::kStageParentChanged);

  scope.row = kDirectoryHandleFailure;
  checkRetainedIdentity(stageParent_, stageName_, stageIdentity_);
  scope.row = kPayloadIdentityFailure;
  checkPayload(stageParent_, stageName_);
  scope.row = kTargetMarkerFailure;
  checkRetainedIdentity(targetParent_, names_.targetName, targetIdentity_);

  scope.row = kParentMutationFailure;
  requireNoArtifacts();

  scope.row = kDirectoryHandleFailure;
  acquireLock();

  journal_.emplace(targetParent_, names_, injector_);
  scope.row = kTargetRequestFailure;
  journal_->persistTransition(record_);
  durableFlush(targetParent_);
  journalActive_ = true;

  scope.row = kStageAuthorizationFailure;
  checkParentPath(stageParentPath_, stageParentIdentity_, message::kStageParentChanged);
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
  durableRename(stageRoot_, names_.preparedName, checkpoint::kBeforeStageMove, checkpoint::kAfterStageMove,
                checkpoint::kAfterStageMoveFlush);
  prepared_ = true;
}

std::string WindowsDirectoryTransaction::preparedJournalSnapshot() const {
  if (!prepared_ || !journalActive_ || cancelled_) {
    throw WindowsFileTransactionError(message::kPreparedSnapshotUnavailable);
  }
  return SerializeJournalRecord(record_);
}

void WindowsDirectoryTransaction::acceptCommit() {
  if (!prepared_ || !journalActive_ || cancelled_ || committed_ || commitAccepted_) {
    throw WindowsFileTransactionError(message::kCannotAcceptCommit);
  }
  journal_->persistTransition(record_);
  durableFlush(targetParent_);
  commitAccepted_ = true;
}

int WindowsDirectoryTransaction::commit() {
  if (!prepared_ || !journalActive_ || cancelled_ || committed_) {
    throw WindowsFileTransactionError(message::kNotPreparedForCommit);
  }
  checkPrepared();
  checkParentPath(targetParentPath_, targetParentIdentity_, message::kTargetParentChanged);

  target_.reset();
  target_ = OpenRelativeNt(targetParent_, names_.targetName, kDirectoryOpen);
  if (QueryFileIdentityRejectingLinks(target_) != targetIdentity_) {
    throw WindowsFileTransactionError(message::kTargetIdentityChanged);
  }
  checkRetainedIdentity(targetParent_, names_.targetName, targetIdentity_);

  core::ReportHelperEvent(kBackupStart);
  {
    core::FailureEventScope scope(kBackupFailure);
    durableRename(target_, names_.backupName, checkpoint::kBeforeBackupMove, checkpoint::kAfterBackupMove,
                  checkpoint::kAfterBackupMoveFlush);
    persist(State::backupCreated);
  }
  core::ReportHelperEvent(kBackupSuccess);

  checkPrepared();
  core::ReportHelperEvent(kMoveStart);
  {
    core::FailureEventScope scope(kMoveFailure);
    durableRename(stageRoot_, names_.targetName, checkpoint::kBeforeActivationMove,
                  checkpoint::kAfterActivationMove, checkpoint::kAfterActivationMoveFlush);
    persist(State::targetActivated);
  }
  core::ReportHelperEvent(kMoveSuccess);

  checkRetainedIdentity(targetParent_, names_.targetName, stageIdentity_);
  checkPayload(targetParent_, names_.targetName);
  verifier_.releaseRetainedHandles();

  persist(State::completed);
  core::ReportHelperEvent(kCleanupStart);
  {
    core::FailureEventScope scope(kCleanupFailure);
    target_.reset();
    RemoveBackupTreeChecked(targetParent_, names_.backupName, targetIdentity_);
    durableFlush(targetParent_);
    removeJournalAndLock(callbacks_.onCommitJournalRemoved, callbacks_.onCommitLockReleased);
    committed_ = true;
    durableFlush(targetParent_);
  }
  core::ReportHelperEvent(kCleanupSuccess);
  return 0;
}

void WindowsDirectoryTransaction::cancel() {
  if (!prepared_ || !journalActive_ || cancelled_ || committed_) {
    throw WindowsFileTransactionError(message::kNotCancellable);
  }
  core::ReportHelperEvent(kRollbackStart);
  core::FailureEventScope scope(kRollbackFailure);
  checkParentPath(targetParentPath_, targetParentIdentity_, message::kTargetParentChanged);
  checkParentPath(stageParentPath_, stageParentIdentity_, message::kStageParentChanged);
  checkPrepared();
  checkRetainedIdentity(targetParent_, names_.targetName, targetIdentity_);

  RenameRelativeByHandle(stageRoot_, stageParent_, stageName_, false);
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

void WindowsDirectoryTransaction::releaseLock() {
  if (!lock_.valid()) {
    throw WindowsFileTransactionError(message::kLockUnavailableForRelease);
  }
  DeleteExactHandle(lock_);
  lock_.reset();
  durableFlush(targetParent_);
}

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

void WindowsDirectoryTransaction::durableFlush(const FileHandle& directory) {
  FlushHandle(directory);
  if (onDirectoryFlushed_) {
    onDirectoryFlushed_(directory);
  }
}

void WindowsDirectoryTransaction::checkParentPath(const std::string& path, const FileIdentity& pinned,
                                                  std::string_view changed) const {
  platform::OwnedHandle opened;
  if (const int error = platform::OpenDirectoryPath(path, opened); error != 0) {
    // O_NOFOLLOW|O_DIRECTORY refuses a link or another object as the last component.
    throw WindowsFileTransactionError(error == ELOOP || error == ENOTDIR ? message::kParentNotDirectory
                                                                         : message::kParentOpenFailed);
  }
  const FileIdentity identity = QueryFileIdentityRejectingLinks(FileHandle(std::move(opened)));
  if (!identity.directory) {
    throw WindowsFileTransactionError(message::kParentNotDirectory);
  }
  if (identity != pinned) {
    throw WindowsFileTransactionError(changed);
  }
}

void WindowsDirectoryTransaction::checkRetainedIdentity(const FileHandle& directory, std::string_view name,
                                                        const FileIdentity& expected) const {
  FileIdentity identity;
  try {
    identity = QueryFileIdentityRejectingLinks(OpenRelativeNt(directory, name, kDirectoryOpen));
  } catch (const std::exception&) {
    throw WindowsFileTransactionError(message::kRetainedIdentityUnavailable);
  }
  if (identity != expected) {
    throw WindowsFileTransactionError(message::kRetainedIdentityChanged);
  }
}

void WindowsDirectoryTransaction::checkPayload(const FileHandle& directory, std::string_view name) {
  PayloadIdentity identity;
  try {
    identity = verifier_.verify(directory, name);
  } catch (const WindowsFileTransactionError&) {
    throw;
  } catch (const std::exception&) {
    throw WindowsFileTransactionError(message::kPayloadVerificationFailed);
  }
  if (identity != expectedPayloadIdentity_) {
    throw WindowsFileTransactionError(message::kPayloadIdentityChanged);
  }
}

void WindowsDirectoryTransaction::checkPrepared() {
  checkRetainedIdentity(targetParent_, names_.preparedName, stageIdentity_);
  checkPayload(targetParent_, names_.preparedName);
  verifier_.releaseRetainedHandles();
}

void WindowsDirectoryTransaction::requireNoArtifacts() const {
  for (const std::string* name : {&names_.preparedName, &names_.backupName, &names_.journalName,
                                  &names_.journalNextName, &names_.lockNextName}) {
    if (OpenRelativeChecked(targetParent_, *name)) {
      throw WindowsFileTransactionError(message::kArtifactExists);
    }
  }
}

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
      RenameRelativeByHandle(lock, targetParent_, names_.targetLockName, false);
      durableFlush(targetParent_);
    } catch (const std::exception&) {
      DeleteExactHandle(lock);
      lock.reset();
      durableFlush(targetParent_);
      throw;
    }
    lock_ = std::move(lock);
  } catch (const WindowsTransactionJournalError& error) {
    ThrowFileTransactionError(std::string(message::kLockAcquisitionFailedPrefix) + error.what(),
                              error.code());
  }
}

void WindowsDirectoryTransaction::durableRename(FileHandle& handle, std::string_view newName,
                                                std::uint32_t before, std::uint32_t moved,
                                                std::uint32_t flushed) {
  injector_->checkpoint(before);
  try {
    RenameRelativeByHandle(handle, targetParent_, newName, false);
    injector_->checkpoint(moved);
    durableFlush(targetParent_);
  } catch (const WindowsFileTransactionError&) {
    throw;
  } catch (const WindowsTransactionJournalError& error) {
    ThrowFileTransactionError(message::kDurableRenameFailed, error.code());
  } catch (const std::exception&) {
    ThrowFileTransactionError(message::kDurableRenameFailed, 0);
  }
  injector_->checkpoint(flushed);
}

void WindowsDirectoryTransaction::persist(State state) {
  record_.state = state;
  journal_->persistTransition(record_);
  durableFlush(targetParent_);
}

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
