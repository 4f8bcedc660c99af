#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "platform/file_system_calls.h"

namespace hoistwarden::transactions {

// Handle-relative file primitives: the only way the helper reaches an object it will change.
//
// Every object is opened below a directory handle the caller already holds, one component at a time,
// with openat2 (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS, O_NOFOLLOW | O_CLOEXEC).
// Each opened component must be a plain directory or a regular file with exactly one link: a symbolic
// link anywhere is refused ("reparse-point identity rejected"), so is a FIFO, socket or device
// ("special file object rejected") and a second hard link to a file ("hard-linked mutation object
// rejected"), because such an object could make a change land on something the helper never checked.
//
// A returned FileHandle also refers to its parent directory (sharing its descriptor, never duplicating
// it) and knows its name: renames and deletions go through (parent, name) after re-checking that the
// name still refers to the handle's object (platform/file_handle.h). What the re-check cannot close, a
// swap of the name between the check and the call, needs write access to the parent; the callers audit
// every directory they change to be writable by the trusted owner only (IsOwnerControlled), which rules
// that out.
//
// Names are single components of strict UTF-8 that Windows would accept too (see
// ValidateWindowsPathComponent); relative paths separate components with '/' or '\'. Every failure
// raises WindowsTransactionJournalError with a message of journal_message and, where a system call
// failed, its errno as the code. Nothing retries except the rename, and nothing is rolled back.

// The permission bits a private create asks for (RelativeOpenRequest::mode 0).
inline constexpr unsigned kPrivateDirectoryMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// What an open asks of the last component; intermediate components are always opened as
// directories for reading.
struct RelativeOpenRequest {
  platform::OpenAccess access = platform::OpenAccess::read;
  platform::OpenKind kind = platform::OpenKind::any;
  platform::OpenDisposition disposition = platform::OpenDisposition::open;
  // Permission bits of a created object, minus the umask; 0 stands for private (0700 for a
  // directory, 0600 for a file). Owner, group and exact mode are applied by the caller on the
  // returned descriptor (fchown/fchmod), never by path.
  unsigned mode = 0;
  // Keeps every other helper out for the handle's life (flock(LOCK_EX|LOCK_NB)); a holder elsewhere
  // makes the open fail with kind busy. Needs data access (not metadata).
  bool exclusive = false;
};

// Accepts exactly one component: not empty, not "." or "..", none of \ / : * ? " < > | or the byte 0,
// not ending in a dot or a space ("alternateDataStreamRejected: ..."); then strict UTF-8 ("invalid
// Windows Unicode path"). Both kind invalid.
void ValidateWindowsPathComponent(std::string_view name);

// Opens or creates one component below `directory` as `request` says. Besides the refusals above,
// a component longer than NAME_MAX raises "relative path is too long" (ENAMETOOLONG); a kernel
// without openat2 "NtCreateFile is unavailable" (ENOSYS); any other failed call "NtCreateFile
// relative open failed" with its errno (ENOENT for a missing name, EEXIST for createNew on an
// existing one, EISDIR/ENOTDIR for the wrong kind, EWOULDBLOCK for a held exclusive lock).
platform::FileHandle OpenRelativeNoReparse(const platform::FileHandle& directory, std::string_view component,
                                           const RelativeOpenRequest& request);

// Opens an entry that a listing of `directory` returned: the open and refusals of
// OpenRelativeNoReparse without the Windows name rules. Those rules guard names from callers and
// records; a name already on disk (an old install's "notes." or "a:b") must stay removable.
platform::FileHandle OpenListedEntry(const platform::FileHandle& directory, const std::string& name,
                                     const RelativeOpenRequest& request);

// Opens a relative path of one or more components; only the last gets `request`. The directory must
// be valid and the path must be non-empty, must not start with a separator and must hold no colon,
// else "relative authority path rejected" (EINVAL). An empty component (two separators in a row, a
// trailing one) fails the component check. Intermediate handles are closed on the way, except the
// last, which becomes the returned handle's parent.
platform::FileHandle OpenRelativeNt(const platform::FileHandle& directory, std::string_view relativePath,
                                    const RelativeOpenRequest& request);

// Presence probe (metadata open, closed at once): true when the path opens, false when it or one of
// its directories does not exist (ENOENT) or a directory on the way is another object (ENOTDIR), as
// file-not-found and path-not-found are on Windows. Every other failure raises, the refusal of a link
// or a special file included.
bool OpenRelativeChecked(const platform::FileHandle& directory, std::string_view relativePath);

// Reads a regular file below `directory` whole, in 4096-byte chunks. More than `limit` bytes raises
// "relative file exceeds size limit" (a file of exactly `limit` bytes is read), a failed read
// "relative file read failed"; both kind invalid. Open failures keep their own errors.
std::string ReadRelativeFileBounded(const platform::FileHandle& directory, std::string_view relativePath,
                                    std::uint64_t limit);

// fsync of a file or directory (the handle must have data access). Every failure raises "containing
// directory flush failed" with its errno: a flush that failed is never reported as success.
void FlushHandle(const platform::FileHandle& handle);

// syncfs of the file system that holds `directory`, which must be local: an invalid handle raises
// "volume durability barrier directory is invalid", a failed fstatfs "volume durability barrier path
// is unavailable", a network or FUSE file system "volume durability barrier requires a local drive
// path", a failed syncfs "volume durability barrier failed"; all kind ioFailure.
void VolumeDurabilityBarrier(const platform::FileHandle& directory);

// Whether nobody but root and `trustedOwner` can change the directory and each directory above it
// (platform/ownership_audit.h). A directory that cannot be audited counts as not controlled.
bool IsOwnerControlled(const platform::FileHandle& directory, std::uint32_t trustedOwner) noexcept;

}  // namespace hoistwarden::transactions
