/*
 * Wraps opening directories and reading links in one convention: the return value is 0 or an
 * errno, and the output changes only on success. The openers set close-on-exec, so the descriptors
 * do not pass to a program started later, and they replace whatever the given owner held before.
 */
#include "platform/path_walk_calls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {

int OpenFileSystemRoot(OwnedHandle& root) noexcept {
  const int descriptor = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return LastError();
  }
  root.resetTo(descriptor);
  return 0;
}

int OpenDirectoryWithoutLinks(const std::string& absolutePath, OwnedHandle& opened) noexcept {
  if (absolutePath.empty() || absolutePath.front() != '/') {
    return EINVAL;
  }
  // Zeroing the structure leaves `mode` at 0, which openat2 demands when the flags create nothing.
  open_how how{};
  // RESOLVE_NO_SYMLINKS refuses a link as the last component too (ELOOP); O_NOFOLLOW is left out, since
  // with O_DIRECTORY it would report such a link as ENOTDIR.
  how.flags = static_cast<std::uint64_t>(O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long descriptor = 0;
  do {
    descriptor = ::syscall(SYS_openat2, AT_FDCWD, absolutePath.c_str(), &how, sizeof how);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return LastError();
  }
  opened.resetTo(static_cast<int>(descriptor));
  return 0;
}

int OpenContainingDirectory(int directory, OwnedHandle& opened) noexcept {
  int descriptor = -1;
  do {
    descriptor = ::openat(directory, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return LastError();
  }
  opened.resetTo(descriptor);
  return 0;
}

int ReadLinkText(const std::string& link, std::string& target) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length < 0) {
    return LastError();
  }
  // readlink cuts a long target silently and adds no terminator, so a full buffer cannot be told
  // from a truncated one. With PATH_MAX at 4096, 4095 bytes is the longest target accepted.
  if (static_cast<std::size_t>(length) >= buffer.size()) {
    return ENAMETOOLONG;
  }
  buffer.resize(static_cast<std::size_t>(length));
  target = std::move(buffer);
  return 0;
}

int FinalPathOfDescriptor(int descriptor, std::string& path) {
  return ReadLinkText("/proc/self/fd/" + std::to_string(descriptor), path);
}

}  // namespace hoistwarden::platform
