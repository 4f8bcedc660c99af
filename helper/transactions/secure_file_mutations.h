#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "transactions/file_identity.h"

namespace hoistwarden::transactions {

// Renames and deletions through an open handle (see secure_file_primitives.h for the rules they
// share). Each first proves that the handle's name in its parent still refers to the handle's object
// (device, inode, birth time); a missing name raises the operation's message with ENOENT, another
// object under the name "handle name no longer refers to the opened object" (unsafeObject). A handle
// without a parent raises "handle has no containing directory" (invalid).

// The system side of a rename, replaced by tests of the retry schedule.
struct RenameCalls {
  std::function<int(int, const std::string&, int, const std::string&, bool)> rename;
  std::function<void(std::chrono::milliseconds)> sleep;
};
RenameCalls SystemRenameCalls();

// Moves the handle's object into `directory` under the single component `newName`, replacing an
// existing name only when `replace` is true (otherwise EEXIST fails at once). On success the handle
// is rebound to its new parent and name. A busy failure (EBUSY, a rename target some other process
// holds for a moment) is retried: at most 32 attempts, waiting 100, 200, 400, 800 and then 1000 ms,
// after which "handle-relative rename extended fallback failed"; every other failure raises
// "handle-relative rename failed" at once, and a kernel without renameat2 "NtSetInformationFile is
// unavailable".
void RenameRelativeByHandle(platform::FileHandle& handle, const platform::FileHandle& directory,
                            std::string_view newName, bool replace,
                            const RenameCalls& calls = SystemRenameCalls());

// Removes exactly the handle's object (a directory must be empty); failures raise "exact handle
// deletion failed" with the errno.
void DeleteExactHandle(const platform::FileHandle& handle);

// Removes the handle's object and, for a directory (opened for reading), everything below it, depth
// first. Every object on the way must pass the identity refusals, so a hard-linked file, a FIFO or a
// device stops the removal with its error. A symbolic link entry is the one exception: unlinkat never
// follows it, so its entry is removed without touching its target, which keeps an old install that
// ships library links removable. A failed listing raises "relative directory enumeration failed"
// (ioFailure). What was removed before a failure stays removed.
void RemoveTreeRelative(const platform::FileHandle& handle);

// Opens `name` below `directory`, requires it to equal `expected` ("backupIdentityMismatch",
// invalid), removes the tree and flushes `directory`.
void RemoveBackupTreeChecked(const platform::FileHandle& directory, std::string_view name,
                             const FileIdentity& expected);

}  // namespace hoistwarden::transactions
