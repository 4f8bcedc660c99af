/*
 * Opens, reads and flushes files relative to an open directory handle, taking a path apart and
 * opening one component at a time. Path-based callers pass through component validation, then the
 * open of a single entry, and finally the identity check on the opened object. The tree removal
 * enters at the single-entry open instead, because names it listed from disk need not satisfy the
 * Windows rules. Failures become journal errors whose kind and errno callers use to tell a missing
 * file from a refused one.
 */
#include "transactions/secure_file_primitives.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "platform/file_content_calls.h"
#include "platform/ownership_audit.h"
#include "transactions/file_identity.h"
#include "transactions/strict_utf8.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenDisposition;
using platform::OpenKind;

// The length is given explicitly because the set ends in a NUL byte; built from the literal alone,
// the view would stop before it and NUL would be let through.
constexpr std::string_view kForbiddenComponentBytes{"\\/:*?\"<>|\0", 10};

[[noreturn]] void RaiseOpenFailure(const FileHandle& directory, const std::string& name, int error) {
  // O_DIRECTORY reports a link or a FIFO in a directory's place as ENOTDIR, and a data open of a
  // socket or a FIFO without a reader gives ENXIO: tell those apart from a plain file by looking at
  // the entry, so that a planted object is refused as such wherever it stands.
  platform::FileStatus status;
  // The entry is examined for these two errors alone, and status holds a result only when planted
  // is true, so the tests below read it behind that flag.
  const bool planted =
      (error == ENOTDIR || error == ENXIO) && platform::StatEntry(directory.descriptor(), name, status) == 0;
  if (error == ELOOP || (planted && S_ISLNK(status.mode))) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject,
                      journal_message::kReparsePointRejected, ELOOP);
  }
  // A regular file where a directory was wanted is not refused here; it falls through to the plain
  // open failure with ENOTDIR.
  if (planted && !S_ISREG(status.mode) && !S_ISDIR(status.mode)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject, journal_message::kSpecialFileRejected,
                      error);
  }
  if (error == ENOSYS) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::ioFailure, journal_message::kOpenUnavailable,
                      error);
  }
  RaiseWindowsTransactionJournalError(error, journal_message::kRelativeOpenFailed);
}

bool IsSeparator(char character) noexcept {
  return character == '/' || character == '\\';
}

}  // namespace

// Rejects a name holding a separator, so "a/b" cannot pass as one component. Windows drops
// trailing dots and spaces, which would make "app." and "app" the same name there. The empty test
// comes first because back() needs at least one character.
void ValidateWindowsPathComponent(std::string_view name) {
  const bool rejected = name.empty() || name == "." || name == ".." ||
                        name.find_first_of(kForbiddenComponentBytes) != std::string_view::npos ||
                        name.back() == '.' || name.back() == ' ';
  if (rejected) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kComponentRejected);
  }
  if (!IsStrictUtf8(name)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kInvalidPathUtf8);
  }
}

FileHandle OpenListedEntry(const FileHandle& directory, const std::string& name,
                           const RelativeOpenRequest& request) {
  const bool createDirectory =
      request.disposition == OpenDisposition::createNew && request.kind == OpenKind::directory;
  // A mode of 0 in the request means the private default for the kind being created.
  const unsigned mode = request.mode != 0 ? request.mode
                        : createDirectory ? kPrivateDirectoryMode
                                          : kPrivateFileMode;
  // A directory is made first and then opened by name like an existing one, so createFile stays
  // false for it and the checks below apply to what was really opened.
  if (createDirectory) {
    if (const int error = platform::MakeDirectoryAt(directory.descriptor(), name, mode); error != 0) {
      RaiseOpenFailure(directory, name, error);
    }
  }
  platform::OwnedHandle descriptor;
  const bool createFile = request.disposition == OpenDisposition::createNew && !createDirectory;
  if (const int error = platform::OpenBeneath(directory.descriptor(), name, request.access, request.kind,
                                              createFile, mode, descriptor);
      error != 0) {
    RaiseOpenFailure(directory, name, error);
  }
  FileHandle handle(std::move(descriptor), directory, name);

  // Runs before the handle is used or returned; a refusal throws, and the local handle is released
  // on the way out.
  const FileIdentity identity = QueryFileIdentityRejectingLinks(handle);
  if (request.kind == OpenKind::nonDirectory && identity.directory) {
    RaiseWindowsTransactionJournalError(EISDIR, journal_message::kRelativeOpenFailed);
  }
  if (request.access != OpenAccess::metadata) {
    RequireSystemSuccess(platform::ClearNonBlocking(handle.descriptor()),
                         journal_message::kRelativeOpenFailed);
  }
  // Locking comes last, so an object refused above is never locked. It does not wait: a lock held
  // elsewhere fails the open at once.
  if (request.exclusive) {
    RequireSystemSuccess(platform::LockExclusiveNoWait(handle.descriptor()),
                         journal_message::kRelativeOpenFailed);
  }
  return handle;
}

FileHandle OpenRelativeNoReparse(const FileHandle& directory, std::string_view component,
                                 const RelativeOpenRequest& request) {
  ValidateWindowsPathComponent(component);
  // Counts bytes, not characters: with the Linux limit of 255, a name of 128 two-byte characters
  // is 256 bytes and too long.
  if (component.size() > NAME_MAX) {
    RaiseWindowsTransactionJournalError(ENAMETOOLONG, journal_message::kRelativePathTooLong);
  }
  return OpenListedEntry(directory, std::string(component), request);
}

// For "bin\lib/a.so" it opens bin, then lib below it, both as directories for reading, and last
// a.so with the caller's request. Doubled or trailing separators yield an empty component, which
// validation rejects, as it does "..". A colon is refused before anything is opened.
FileHandle OpenRelativeNt(const FileHandle& directory, std::string_view relativePath,
                          const RelativeOpenRequest& request) {
  if (!directory.valid() || relativePath.empty() || IsSeparator(relativePath.front()) ||
      relativePath.find(':') != std::string_view::npos) {
    RaiseWindowsTransactionJournalError(EINVAL, journal_message::kRelativePathRejected);
  }
  const RelativeOpenRequest intermediate{.access = OpenAccess::read, .kind = OpenKind::directory};
  FileHandle current;
  const FileHandle* base = &directory;
  std::size_t start = 0;
  for (std::size_t index = 0; index < relativePath.size(); ++index) {
    if (IsSeparator(relativePath[index])) {
      FileHandle next = OpenRelativeNoReparse(*base, relativePath.substr(start, index - start), intermediate);
      // The base may already point at current, so current is replaced only once the next directory
      // has been opened from it.
      current = std::move(next);
      base = &current;
      start = index + 1;
    }
  }
  return OpenRelativeNoReparse(*base, relativePath.substr(start), request);
}

// Opens the path and drops the handle at once. False means that a component is missing or that a
// plain file stands in a directory's place; other failures, such as a malformed name, are thrown
// and not reported as absence.
bool OpenRelativeChecked(const FileHandle& directory, std::string_view relativePath) {
  try {
    OpenRelativeNt(directory, relativePath, RelativeOpenRequest{.access = OpenAccess::metadata});
  } catch (const WindowsTransactionJournalError& error) {
    // A link or special file in a directory's place is refused with ENOTDIR too, but as unsafe.
    const bool missing = error.code() == ENOENT || error.code() == ENOTDIR;
    if (missing && error.kind() == WindowsTransactionJournalErrorKind::ioFailure) {
      return false;
    }
    throw;
  }
  return true;
}

std::string ReadRelativeFileBounded(const FileHandle& directory, std::string_view relativePath,
                                    std::uint64_t limit) {
  const FileHandle file =
      OpenRelativeNt(directory, relativePath,
                     RelativeOpenRequest{.access = OpenAccess::read, .kind = OpenKind::nonDirectory});
  // The limit goes to the reader itself, so size is judged by what is read and not by an earlier
  // status.
  platform::WholeFileRead read = platform::ReadWholeFile(file.descriptor(), limit);
  if (read.error != 0) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kReadFailed, read.error);
  }
  if (read.tooLarge) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kFileTooLarge);
  }
  // The move is explicit because a member of a local object would otherwise be copied on return.
  return std::move(read.bytes);
}

// Syncs this one descriptor. Given a directory, as after a backup removal, it makes the change to
// that directory's entries durable.
void FlushHandle(const FileHandle& handle) {
  RequireSystemSuccess(platform::SyncDescriptor(handle.descriptor()), journal_message::kFlushFailed);
}

// Syncs the whole file system holding the directory, not just one descriptor. The file system type
// is queried first, so a remote one is refused before the sync is tried.
void VolumeDurabilityBarrier(const FileHandle& directory) {
  constexpr auto kIo = WindowsTransactionJournalErrorKind::ioFailure;
  if (!directory.valid()) {
    RaiseJournalError(kIo, journal_message::kBarrierInvalid, EBADF);
  }
  platform::FileSystemInfo fileSystem;
  if (const int error = platform::QueryFileSystem(directory.descriptor(), fileSystem); error != 0) {
    RaiseJournalError(kIo, journal_message::kBarrierPathUnavailable, error);
  }
  if (platform::IsRemoteFileSystemType(fileSystem.type)) {
    RaiseJournalError(kIo, journal_message::kBarrierNotLocal);
  }
  if (const int error = platform::SyncFileSystem(directory.descriptor()); error != 0) {
    RaiseJournalError(kIo, journal_message::kBarrierFailed, error);
  }
}

bool IsOwnerControlled(const FileHandle& directory, std::uint32_t trustedOwner) noexcept {
  const platform::OwnershipAudit audit =
      platform::AuditOwnerControlledChain(directory.descriptor(), trustedOwner);
  // An audit that fails counts as not owner controlled, so callers get false both for a failed
  // check and for a negative result.
  return audit.error == 0 && audit.ownerControlled;
}

}  // namespace hoistwarden::transactions
