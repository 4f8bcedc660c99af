/*
 * Wraps single Linux system calls so that callers work from directory descriptors and get plain
 * error numbers back. Opens and duplicates hand their descriptor to an OwnedHandle, and only after
 * success, so a failed call leaves the caller's handle alone. Both status queries run through one
 * statx helper and one conversion, which makes their results directly comparable. Opening, reading
 * and locking repeat after a signal. Data opens start non-blocking, so a caller checks the
 * object's type first and then clears that flag.
 */
#include "platform/file_system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {
namespace {

constexpr std::size_t kDirectoryBufferBytes = 65536;

int AccessFlags(OpenAccess access) noexcept {
  switch (access) {
    case OpenAccess::metadata:
      return O_PATH;
    case OpenAccess::read:
      return O_RDONLY;
    case OpenAccess::write:
      return O_WRONLY;
    case OpenAccess::readWrite:
      return O_RDWR;
  }
  // Reached only by a value outside the enumerators, which then gets the access without data.
  return O_PATH;
}

void FillStatus(const struct statx& raw, FileStatus& status) noexcept {
  status.device = makedev(raw.stx_dev_major, raw.stx_dev_minor);
  status.inode = raw.stx_ino;
  // The returned mask tells whether the file system supplied a birth time; without that bit the
  // field means nothing. 2 s and 5 ns become 2000000005.
  status.birthNanoseconds =
      (raw.stx_mask & STATX_BTIME) != 0 ? raw.stx_btime.tv_sec * 1000000000LL + raw.stx_btime.tv_nsec : 0;
  status.mode = raw.stx_mode;
  status.uid = raw.stx_uid;
  status.gid = raw.stx_gid;
  status.linkCount = raw.stx_nlink;
  status.size = raw.stx_size;
  status.changeNanoseconds = raw.stx_ctime.tv_sec * 1000000000LL + raw.stx_ctime.tv_nsec;
}

int StatAt(int directory, const char* name, int flags, FileStatus& status) noexcept {
  struct statx raw {};
  // AT_SYMLINK_NOFOLLOW is added for both callers, so a link is reported as the link itself.
  // `status` is filled only after statx succeeds.
  if (::statx(directory, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS | STATX_BTIME, &raw) != 0) {
    return LastError();
  }
  FillStatus(raw, status);
  return 0;
}

}  // namespace

int OpenBeneath(int directory, const std::string& name, OpenAccess access, OpenKind kind, bool createFile,
                unsigned mode, OwnedHandle& opened) noexcept {
  open_how how{};
  // openat2 rejects flag combinations that open would silently ignore, so each flag is added only
  // where it is valid.
  how.flags = static_cast<std::uint64_t>(AccessFlags(access) | O_NOFOLLOW | O_CLOEXEC);
  if (access != OpenAccess::metadata) {
    // O_PATH takes no other flags; every data open gets these.
    how.flags |= O_NOCTTY | O_NONBLOCK;
  }
  if (kind == OpenKind::directory) {
    how.flags |= O_DIRECTORY;
  }
  // The mode is set only together with O_CREAT: openat2 fails with EINVAL for a nonzero mode on an
  // open that creates nothing. O_EXCL turns an existing name into EEXIST.
  if (createFile) {
    how.flags |= O_CREAT | O_EXCL;
    how.mode = mode;
  }
  // Resolution itself fails if the name would leave `directory` or pass through a link, which
  // O_NOFOLLOW alone checks only for the last component.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long descriptor = 0;
  do {
    descriptor = ::syscall(SYS_openat2, directory, name.c_str(), &how, sizeof how);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return LastError();
  }
  opened.resetTo(static_cast<int>(descriptor));
  return 0;
}

int MakeDirectoryAt(int directory, const std::string& name, unsigned mode) noexcept {
  return ::mkdirat(directory, name.c_str(), mode) == 0 ? 0 : LastError();
}

int ClearNonBlocking(int descriptor) noexcept {
  const int flags = ::fcntl(descriptor, F_GETFL);
  // The current flags are read first and written back without O_NONBLOCK, so the other status
  // flags survive. They belong to the open file description, so duplicates of the descriptor
  // change too.
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return LastError();
  }
  return 0;
}

int DuplicateDescriptor(int descriptor, OwnedHandle& duplicate) noexcept {
  // Close-on-exec is set in the same call, leaving no moment in which a program started by another
  // thread could inherit the copy.
  const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    return LastError();
  }
  duplicate.resetTo(copy);
  return 0;
}

int StatDescriptor(int descriptor, FileStatus& status) noexcept {
  return StatAt(descriptor, "", AT_EMPTY_PATH, status);
}

int StatEntry(int directory, const std::string& name, FileStatus& status) noexcept {
  return StatAt(directory, name.c_str(), 0, status);
}

int RenameEntry(int fromDirectory, const std::string& fromName, int toDirectory, const std::string& toName,
                bool replace) noexcept {
  // Without `replace`, an existing target makes the kernel return EEXIST in the same atomic step,
  // so no separate existence check is needed.
  const unsigned flags = replace ? 0U : RENAME_NOREPLACE;
  return ::renameat2(fromDirectory, fromName.c_str(), toDirectory, toName.c_str(), flags) == 0 ? 0
                                                                                               : LastError();
}

int UnlinkEntry(int directory, const std::string& name, bool isDirectory) noexcept {
  // The flag must match the object: removing a directory without AT_REMOVEDIR fails, and so does
  // removing a file with it.
  return ::unlinkat(directory, name.c_str(), isDirectory ? AT_REMOVEDIR : 0) == 0 ? 0 : LastError();
}

int ListDirectoryNames(int directory, std::size_t limit, std::vector<std::string>& names) {
  names.clear();
  // An earlier listing leaves the shared offset at the end, and without the rewind this one would
  // come back empty.
  if (::lseek(directory, 0, SEEK_SET) < 0) {
    return LastError();
  }
  std::vector<char> buffer(kDirectoryBufferBytes);
  for (;;) {
    const ssize_t filled = ::getdents64(directory, buffer.data(), buffer.size());
    if (filled < 0) {
      return LastError();
    }
    if (filled == 0) {
      return 0;
    }
    for (ssize_t offset = 0; offset < filled;) {
      dirent64 entry{};
      // Records are only 8-byte aligned; copy the fixed part out before reading it.
      std::memcpy(&entry, buffer.data() + offset, offsetof(dirent64, d_name));
      const char* name = buffer.data() + offset + offsetof(dirent64, d_name);
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
        // Checked before adding, so exactly `limit` names still succeed: with a limit of 2, the
        // third name returns E2BIG and two names remain.
        if (names.size() == limit) {
          return E2BIG;
        }
        names.emplace_back(name);
      }
      // Records vary in length with the name and padding, so the record's own length leads to the
      // next one.
      offset += entry.d_reclen;
    }
  }
}

int ReadSome(int descriptor, char* buffer, std::size_t size, std::size_t& count) noexcept {
  ssize_t result = 0;
  do {
    // One successful read may deliver fewer bytes than asked for; a caller that needs more must
    // call again.
    result = ::read(descriptor, buffer, size);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    return LastError();
  }
  count = static_cast<std::size_t>(result);
  return 0;
}

int SyncDescriptor(int descriptor) noexcept {
  return ::fsync(descriptor) == 0 ? 0 : LastError();
}

int SyncFileSystem(int descriptor) noexcept {
  return ::syncfs(descriptor) == 0 ? 0 : LastError();
}

int LockExclusiveNoWait(int descriptor) noexcept {
  int result = 0;
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : LastError();
}

int QueryFileSystem(int descriptor, FileSystemInfo& info) noexcept {
  struct statfs raw {};
  if (::fstatfs(descriptor, &raw) != 0) {
    return LastError();
  }
  info.type = static_cast<std::int64_t>(raw.f_type);
  std::uint32_t halves[2] = {};
  static_assert(sizeof halves == sizeof raw.f_fsid);
  // f_fsid is an opaque type, so its bytes are copied out; the assertion stops the build if the
  // sizes ever differ.
  std::memcpy(halves, &raw.f_fsid, sizeof halves);
  // The first half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  // Halves 1 and 2 give 0x0000000100000002.
  info.id = static_cast<std::uint64_t>(halves[0]) << 32 | halves[1];
  return 0;
}

bool IsRemoteFileSystemType(std::int64_t type) noexcept {
  // Magic numbers of statfs(2); the kernel headers do not name every one of them.
  constexpr std::int64_t kRemote[] = {
      NFS_SUPER_MAGIC,  // 0x6969
      SMB_SUPER_MAGIC,  // 0x517b
      0xff534d42,       // CIFS
      0xfe534d42,       // SMB2
      0x65735546,       // FUSE
      CODA_SUPER_MAGIC, AFS_SUPER_MAGIC,
      0x6b414653,  // AFS (kAFS)
      NCP_SUPER_MAGIC,  V9FS_MAGIC,
      0x00c36400,  // Ceph
      0x01161970,  // GFS2
      0x7461636f,  // OCFS2
      0x47504653,  // GPFS
      0x0bd00bd0,  // Lustre
  };
  // A type that is not in the table counts as local.
  for (const std::int64_t remote : kRemote) {
    if (type == remote) {
      return true;
    }
  }
  return false;
}

}  // namespace hoistwarden::platform
