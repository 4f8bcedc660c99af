#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// The system calls behind the handle-relative file primitives. Each returns 0 on success or the
// errno of the failed call; none raises, and none follows a symbolic link. Names are single path
// components that the caller has validated.

// What statx reports of one object.
struct FileStatus {
  std::uint64_t device = 0;  // st_dev
  std::uint64_t inode = 0;
  // Birth time in nanoseconds since 1970; 0 when the file system does not record it. Together with
  // the inode it tells a file apart from a later one that reuses the inode number.
  std::int64_t birthNanoseconds = 0;
  std::uint32_t mode = 0;  // st_mode: type and permission bits
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t linkCount = 0;
  std::uint64_t size = 0;
  // Status change time in nanoseconds since 1970: every write, link or permission change moves it,
  // and no unprivileged call can set it back.
  std::int64_t changeNanoseconds = 0;
};

// What an open asks for (the flags of one openat2 call).
enum class OpenAccess : std::uint8_t {
  metadata,  // O_PATH: identity, presence and use as a directory; no data, no side effects
  read,
  write,
  readWrite,
};

enum class OpenKind : std::uint8_t {
  any,
  directory,     // O_DIRECTORY
  nonDirectory,  // refused after the open when the object is a directory
};

enum class OpenDisposition : std::uint8_t {
  open,       // the object must exist
  createNew,  // the name must not exist; a file is created with O_CREAT|O_EXCL, a directory by mkdirat
};

// openat2(directory, name) with O_NOFOLLOW|O_CLOEXEC|O_NOCTTY and RESOLVE_BENEATH|RESOLVE_NO_SYMLINKS|
// RESOLVE_NO_MAGICLINKS. Data opens add O_NONBLOCK so that a FIFO planted under the name cannot block
// the open; the caller clears it once the object is known to be a file or directory. `mode` applies
// to a created file only (minus the umask).
[[nodiscard]] int OpenBeneath(int directory, const std::string& name, OpenAccess access, OpenKind kind,
                              bool createFile, unsigned mode, OwnedHandle& opened) noexcept;
// mkdirat (the mode minus the umask); EEXIST when the name exists in any form.
[[nodiscard]] int MakeDirectoryAt(int directory, const std::string& name, unsigned mode) noexcept;
// Turns off the O_NONBLOCK that OpenBeneath set for a data open.
[[nodiscard]] int ClearNonBlocking(int descriptor) noexcept;
// F_DUPFD_CLOEXEC.
[[nodiscard]] int DuplicateDescriptor(int descriptor, OwnedHandle& duplicate) noexcept;

// statx of an open descriptor (AT_EMPTY_PATH) and of a name below a directory (never followed).
[[nodiscard]] int StatDescriptor(int descriptor, FileStatus& status) noexcept;
[[nodiscard]] int StatEntry(int directory, const std::string& name, FileStatus& status) noexcept;

// renameat2 with RENAME_NOREPLACE unless `replace`; ENOSYS where the kernel lacks renameat2.
[[nodiscard]] int RenameEntry(int fromDirectory, const std::string& fromName, int toDirectory,
                              const std::string& toName, bool replace) noexcept;
// unlinkat, with AT_REMOVEDIR for a directory. unlinkat never follows a symbolic link: it removes
// the link entry itself.
[[nodiscard]] int UnlinkEntry(int directory, const std::string& name, bool isDirectory) noexcept;

// The names of a directory opened for reading, without "." and "..", read with getdents64 through
// one 65536-byte buffer from offset 0 (the descriptor's offset is shared with its duplicates). Reading
// stops once more than `limit` names were seen: E2BIG then, with the first `limit` names kept, so a
// directory of a million entries costs no more memory than the caller's limit allows.
[[nodiscard]] int ListDirectoryNames(int directory, std::size_t limit, std::vector<std::string>& names);

// read(2), repeated on EINTR. `count` is 0 at the end of the file.
[[nodiscard]] int ReadSome(int descriptor, char* buffer, std::size_t size, std::size_t& count) noexcept;

// fsync of a file or directory, and syncfs of the file system that holds the descriptor. Neither
// is retried: a failed flush may have dropped the dirty pages, so a second call could succeed
// without the data being on disk.
[[nodiscard]] int SyncDescriptor(int descriptor) noexcept;
[[nodiscard]] int SyncFileSystem(int descriptor) noexcept;

// flock(LOCK_EX|LOCK_NB): EWOULDBLOCK while another open file description holds the lock. The lock
// lasts until every duplicate of the descriptor is closed; O_CLOEXEC keeps it from started programs.
[[nodiscard]] int LockExclusiveNoWait(int descriptor) noexcept;

// What fstatfs reports of the file system that holds an object.
struct FileSystemInfo {
  std::int64_t type = 0;  // f_type
  // f_fsid: derived from the superblock (the file system's UUID on ext4, XFS and btrfs), so it names
  // the same volume after a reboot, when st_dev may have changed (subvolumes, device-mapper, NVMe
  // order).
  std::uint64_t id = 0;
};
[[nodiscard]] int QueryFileSystem(int descriptor, FileSystemInfo& info) noexcept;
// True for network and user-space file systems (NFS, SMB/CIFS, FUSE and the like), whose flush
// reaches no local disk the helper controls.
bool IsRemoteFileSystemType(std::int64_t type) noexcept;

}  // namespace hoistwarden::platform
