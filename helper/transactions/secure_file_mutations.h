#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/clock.h"
#include "platform/entry_renamer.h"
#include "platform/file_handle.h"
#include "transactions/file_identity.h"

namespace hoistwarden::transactions {

// Renames and deletions through an open handle (see secure_file_primitives.h for the rules they
// share). Each first proves that the handle's name in its parent still refers to the handle's object
// (device, inode, birth time); a missing name raises the operation's message with ENOENT, another
// object under the name "handle name no longer refers to the opened object" (unsafeObject). A handle
// without a parent raises "handle has no containing directory" (invalid).

// Moves the handle's object into `directory` under the single component `newName`, replacing an
// existing name only when `replace` is true (otherwise EEXIST fails at once). After the move the new
// name must refer to the handle's object, else "handle name no longer refers to the opened object": a
// name swapped between the check and the rename moved another object, and that is never taken for the
// handle's. On success the handle is rebound to its new parent and name. A busy failure (EBUSY, a
// rename target some other process holds for a moment) is retried: at most 32 attempts, waiting 100,
// 200, 400, 800 and then 1000 ms on `clock`, after which "handle-relative rename extended fallback
// failed"; every other failure raises "handle-relative rename failed" at once, and a kernel without
// renameat2 "NtSetInformationFile is unavailable".
void RenameRelativeByHandle(platform::FileHandle& handle, const platform::FileHandle& directory,
                            std::string_view newName, bool replace, const platform::EntryRenamer& renamer,
                            const platform::Clock& clock);

// Removes exactly the handle's object (a directory must be empty); failures raise "exact handle
// deletion failed" with the errno.
void DeleteExactHandle(const platform::FileHandle& handle);

// How much one tree removal may do: entries removed, and time on `clock`: `maxDuration` plus
// `allowancePerEntry` for each entry removed so far, so that a tree as large as `maxEntries` allows
// can be removed whole. Past either bound it stops with "relative tree removal bound exceeded"
// (invalid), leaving the rest.
struct TreeRemovalBounds {
  std::uint64_t maxEntries = std::numeric_limits<std::uint64_t>::max();
  std::chrono::milliseconds maxDuration = std::chrono::milliseconds::max();
  std::chrono::microseconds allowancePerEntry{0};
  const platform::Clock& clock;
  // Whether a regular file with other links is removed by its name here (its other names and content
  // stay) rather than stopping the removal: for an old installation already replaced, whose extra
  // links are no reason to leave it behind.
  bool unlinkLinkedFiles = false;
};

// Removes the handle's object and, for a directory (opened for reading), everything below it, depth
// first. Every object on the way must pass the identity refusals, so a hard-linked file (unless
// `unlinkLinkedFiles`), a FIFO or a device stops the removal with its error. A symbolic link entry is the one
// exception: unlinkat never follows it, so its entry is removed without touching its target, which keeps an
// old install that ships library links removable. Directories are listed 4096 names at a time and listed
// again after each batch, so a huge directory costs bounded memory; directories are reopened by path below
// the handle (DirectoryPathCache), so a deep tree costs a bounded number of descriptors. A failed listing
// raises "relative directory enumeration failed" (ioFailure). What was removed before a failure stays
// removed.
void RemoveTreeRelative(const platform::FileHandle& handle, const TreeRemovalBounds& bounds);

// Opens `name` below `directory`, requires it to equal `expected` ("backupIdentityMismatch",
// invalid), removes the tree and flushes `directory`.
void RemoveBackupTreeChecked(const platform::FileHandle& directory, std::string_view name,
                             const FileIdentity& expected, const TreeRemovalBounds& bounds);

}  // namespace hoistwarden::transactions
