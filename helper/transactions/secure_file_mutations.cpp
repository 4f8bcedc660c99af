/*
 * Renames and deletes file system objects through open handles, comparing what a handle holds with
 * what its name in the parent directory refers to before acting on that name. A rename repeats
 * this check on each attempt and moves the handle's parent and name along once the result is
 * confirmed. A tree removal empties the directories below its root first and then deletes the root
 * through the same checked deletion that single objects use. During the walk, the path of names
 * and the list of identities grow and shrink together, so a directory is reopened and compared
 * with the identity seen on entry.
 */
#include "transactions/secure_file_mutations.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system_calls.h"
#include "transactions/directory_path_cache.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;

// The last attempt raises instead of sleeping, so a rename that stays busy waits 31 times: 100 +
// 200 + 400 + 800 ms, then 27 times 1000 ms, 28.5 seconds in total.
constexpr int kRenameAttempts = 32;
constexpr std::chrono::milliseconds kFirstRenameWait{100};
constexpr std::chrono::milliseconds kLongestRenameWait{1000};
constexpr std::size_t kRemovalBatch = 4096;

// The handle's own status, after proving that its name in its parent still refers to it.
platform::FileStatus RequireNameRefersToHandle(const FileHandle& handle, std::string_view failure) {
  if (!handle.hasParent()) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kHandleHasNoParent);
  }
  platform::FileStatus own;
  RequireSystemSuccess(platform::StatDescriptor(handle.descriptor(), own), failure);
  // The descriptor's status tells what is open, the parent's entry what a rename or unlink by that
  // name would hit; both are needed because those calls take a name.
  platform::FileStatus named;
  RequireSystemSuccess(platform::StatEntry(handle.parent(), handle.name(), named), failure);
  if (!IsSameObject(own, named)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject, journal_message::kHandleNameChanged);
  }
  return own;
}

// Attempt 3 gives 100 * 8 = 800 ms; attempt 4 gives 1600, cut to 1000. Capping the exponent at 4
// keeps the shift small for the later attempts.
std::chrono::milliseconds RenameWait(int attempt) {
  return std::min(kFirstRenameWait * (1 << std::min(attempt, 4)), kLongestRenameWait);
}

// One removal of a tree below a directory handle, depth first: it descends into the first directory
// it meets, removes everything else it lists, and removes a directory once a listing finds it empty.
class TreeRemoval {
 public:
  // The root identity and the bounds are kept by reference, so both must outlive the walk. The
  // time limit counts from construction.
  TreeRemoval(const FileHandle& root, const FileIdentity& rootIdentity, const TreeRemovalBounds& bounds)
      : rootIdentity_(rootIdentity), cache_(root), bounds_(bounds), start_(bounds.clock.now()) {}

  // For a root holding a/b, two descents make the path [a, b]; b lists empty and is deleted from
  // a, then a from the root. The loop ends when the root itself is empty, leaving the root's own
  // deletion to the caller.
  void run() {
    for (;;) {
      if (descend()) {
        continue;
      }
      if (path_.empty()) {
        return;
      }
      const std::string name = std::move(path_.back());
      const FileIdentity identity = identities_.back();
      // The pop must come before current(), which then yields the parent of the emptied directory.
      path_.pop_back();
      identities_.pop_back();
      const FileHandle emptied = OpenListedEntry(current(), name, RelativeOpenRequest{});
      if (QueryFileIdentityRejectingLinks(emptied) != identity) {
        RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject,
                          journal_message::kHandleNameChanged);
      }
      DeleteExactHandle(emptied);
    }
  }

 private:
  const FileHandle& current() {
    return cache_.open(path_, path_.empty() ? rootIdentity_ : identities_.back());
  }

  // Removes what the current directory holds until it meets a directory, which becomes the current one
  // (true); false once the current directory is empty.
  bool descend() {
    for (;;) {
      const FileHandle& directory = current();
      std::vector<std::string> names;
      const int listed = platform::ListDirectoryNames(directory.descriptor(), kRemovalBatch, names);
      // E2BIG marks a listing cut at the batch size, whose names are still usable. They are
      // removed and the directory is listed again, until a listing returns 0.
      if (listed != 0 && listed != E2BIG) {
        RaiseJournalError(WindowsTransactionJournalErrorKind::ioFailure, journal_message::kEnumerationFailed,
                          listed);
      }
      for (const std::string& name : names) {
        charge();
        platform::FileStatus status;
        RequireSystemSuccess(platform::StatEntry(directory.descriptor(), name, status),
                             journal_message::kRelativeOpenFailed);
        // Removing a name never follows it: a link's target, or a linked file's other names, stay.
        if (S_ISLNK(status.mode) ||
            (bounds_.unlinkLinkedFiles && S_ISREG(status.mode) && status.linkCount > 1)) {
          RequireSystemSuccess(platform::UnlinkEntry(directory.descriptor(), name, false),
                               journal_message::kDeleteFailed);
          continue;
        }
        const FileHandle entry = OpenListedEntry(directory, name, RelativeOpenRequest{});
        const FileIdentity identity = QueryFileIdentityRejectingLinks(entry);
        if (identity.directory) {
          // The rest of this batch is dropped; those names are still in the directory and turn up
          // when it is listed again after the child is gone.
          path_.push_back(name);
          identities_.push_back(identity);
          return true;
        }
        DeleteExactHandle(entry);
      }
      if (listed == 0) {
        return false;
      }
    }
  }

  void charge() {
    // The earned time is subtracted from the elapsed time rather than added to maxDuration, whose
    // default is the largest value and would overflow. The cast to milliseconds avoids converting
    // that value to a finer unit. With 500 microseconds per entry, 2000 entries earn one extra
    // second.
    const auto earned = bounds_.allowancePerEntry * static_cast<std::int64_t>(removed_);
    const bool tooLong = std::chrono::duration_cast<std::chrono::milliseconds>(bounds_.clock.now() - start_ -
                                                                               earned) > bounds_.maxDuration;
    // Checked before the entry is counted or touched: with maxEntries 3, three entries go and the
    // fourth raises.
    if (removed_ >= bounds_.maxEntries || tooLong) {
      RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kRemovalBoundExceeded);
    }
    ++removed_;
  }

  const FileIdentity& rootIdentity_;
  DirectoryPathCache cache_;
  const TreeRemovalBounds& bounds_;
  std::chrono::steady_clock::time_point start_;
  std::vector<std::string> path_;
  std::vector<FileIdentity> identities_;
  std::uint64_t removed_ = 0;
};

}  // namespace

void RenameRelativeByHandle(FileHandle& handle, const FileHandle& directory, std::string_view newName,
                            bool replace, const platform::EntryRenamer& renamer,
                            const platform::Clock& clock) {
  ValidateWindowsPathComponent(newName);
  const std::string target(newName);
  for (int attempt = 0;; ++attempt) {
    // Repeated on each attempt, since the name may come to refer to another object during the
    // wait.
    const platform::FileStatus own = RequireNameRefersToHandle(handle, journal_message::kRenameFailed);
    const int error = renamer.rename(handle.parent(), handle.name(), directory.descriptor(), target, replace);
    if (error == 0) {
      platform::FileStatus moved;
      if (platform::StatEntry(directory.descriptor(), target, moved) != 0 || !IsSameObject(own, moved)) {
        RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject,
                          journal_message::kHandleNameChanged);
      }
      // Rebinding waits for the check above, so a failure leaves the handle with its old parent
      // and name.
      handle.rebind(directory, target);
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
    clock.sleepFor(RenameWait(attempt));
  }
}

void DeleteExactHandle(const FileHandle& handle) {
  const platform::FileStatus status = RequireNameRefersToHandle(handle, journal_message::kDeleteFailed);
  // The last argument selects directory removal, taken from the status just read.
  RequireSystemSuccess(platform::UnlinkEntry(handle.parent(), handle.name(), S_ISDIR(status.mode)),
                       journal_message::kDeleteFailed);
}

void RemoveTreeRelative(const FileHandle& handle, const TreeRemovalBounds& bounds) {
  const FileIdentity identity = QueryFileIdentityRejectingLinks(handle);
  // A non-directory skips the walk. For a directory, the walk must finish first, because the
  // deletion below needs it empty. The root is not charged against the bounds.
  if (identity.directory) {
    TreeRemoval(handle, identity, bounds).run();
  }
  DeleteExactHandle(handle);
}

void RemoveBackupTreeChecked(const FileHandle& directory, std::string_view name, const FileIdentity& expected,
                             const TreeRemovalBounds& bounds) {
  const FileHandle backup = OpenRelativeNt(directory, name, RelativeOpenRequest{});
  // Compared before anything is deleted, so a mismatch leaves the tree whole.
  if (QueryFileIdentityRejectingLinks(backup) != expected) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kBackupIdentityMismatch);
  }
  RemoveTreeRelative(backup, bounds);
  FlushHandle(directory);
}

}  // namespace hoistwarden::transactions
