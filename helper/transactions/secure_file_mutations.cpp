#include "transactions/secure_file_mutations.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/file_system_calls.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;

constexpr int kRenameAttempts = 32;
constexpr std::chrono::milliseconds kFirstRenameWait{100};
constexpr std::chrono::milliseconds kLongestRenameWait{1000};

// The handle's own status, after proving that its name in its parent still refers to it.
platform::FileStatus RequireNameRefersToHandle(const FileHandle& handle, std::string_view failure) {
  if (!handle.hasParent()) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kHandleHasNoParent);
  }
  platform::FileStatus own;
  RequireSystemSuccess(platform::StatDescriptor(handle.descriptor(), own), failure);
  platform::FileStatus named;
  RequireSystemSuccess(platform::StatEntry(handle.parent(), handle.name(), named), failure);
  if (FileIdentityFromStatus(own) != FileIdentityFromStatus(named)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject, journal_message::kHandleNameChanged);
  }
  return own;
}

std::chrono::milliseconds RenameWait(int attempt) {
  return std::min(kFirstRenameWait * (1 << std::min(attempt, 4)), kLongestRenameWait);
}

void RemoveListedEntry(const FileHandle& directory, const std::string& name) {
  platform::FileStatus status;
  RequireSystemSuccess(platform::StatEntry(directory.descriptor(), name, status),
                       journal_message::kRelativeOpenFailed);
  if (S_ISLNK(status.mode)) {
    RequireSystemSuccess(platform::UnlinkEntry(directory.descriptor(), name, false),
                         journal_message::kDeleteFailed);
    return;
  }
  const FileHandle entry = OpenListedEntry(directory, name, RelativeOpenRequest{});
  RemoveTreeRelative(entry);
}

}  // namespace

RenameCalls SystemRenameCalls() {
  return RenameCalls{.rename = platform::RenameEntry, .sleep = platform::SleepFor};
}

void RenameRelativeByHandle(FileHandle& handle, const FileHandle& directory, std::string_view newName,
                            bool replace, const RenameCalls& calls) {
  ValidateWindowsPathComponent(newName);
  const std::string target(newName);
  // Taken before the rename, so that a renamed object is never left with a stale parent.
  platform::OwnedHandle newParent;
  RequireSystemSuccess(platform::DuplicateDescriptor(directory.descriptor(), newParent),
                       journal_message::kRenameFailed);
  for (int attempt = 0;; ++attempt) {
    RequireNameRefersToHandle(handle, journal_message::kRenameFailed);
    const int error = calls.rename(handle.parent(), handle.name(), directory.descriptor(), target, replace);
    if (error == 0) {
      handle.rebind(std::move(newParent), target);
      return;
    }
    if (error == ENOSYS) {
      RaiseJournalError(WindowsTransactionJournalErrorKind::ioFailure, journal_message::kRenameUnavailable,
                        error);
    }
    if (platform::SystemErrorKindFromErrno(error) != WindowsTransactionJournalErrorKind::busy) {
      RaiseWindowsTransactionJournalError(error, journal_message::kRenameFailed);
    }
    if (attempt == kRenameAttempts - 1) {
      RaiseWindowsTransactionJournalError(error, journal_message::kRenameRetriesFailed);
    }
    calls.sleep(RenameWait(attempt));
  }
}

void DeleteExactHandle(const FileHandle& handle) {
  const platform::FileStatus status = RequireNameRefersToHandle(handle, journal_message::kDeleteFailed);
  RequireSystemSuccess(platform::UnlinkEntry(handle.parent(), handle.name(), S_ISDIR(status.mode)),
                       journal_message::kDeleteFailed);
}

void RemoveTreeRelative(const FileHandle& handle) {
  if (QueryFileIdentityRejectingLinks(handle).directory) {
    std::vector<std::string> names;
    if (const int error = platform::ListDirectoryNames(handle.descriptor(), names); error != 0) {
      RaiseJournalError(WindowsTransactionJournalErrorKind::ioFailure, journal_message::kEnumerationFailed,
                        error);
    }
    for (const std::string& name : names) {
      RemoveListedEntry(handle, name);
    }
  }
  DeleteExactHandle(handle);
}

void RemoveBackupTreeChecked(const FileHandle& directory, std::string_view name,
                             const FileIdentity& expected) {
  const FileHandle backup = OpenRelativeNt(directory, name, RelativeOpenRequest{});
  if (QueryFileIdentityRejectingLinks(backup) != expected) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kBackupIdentityMismatch);
  }
  RemoveTreeRelative(backup);
  FlushHandle(directory);
}

}  // namespace hoistwarden::transactions
