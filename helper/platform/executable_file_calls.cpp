#include "platform/executable_file_calls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {

int OpenRegularFileNoFollow(const std::string& path, OwnedHandle& opened) noexcept {
  // The walk takes no link in any component, the last included (ELOOP), and opens nothing yet: an
  // O_PATH handle reads no data and runs no driver, so a device or FIFO planted under the name is
  // refused before root opens it.
  open_how how{};
  how.flags = static_cast<std::uint64_t>(O_PATH | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long located = 0;
  do {
    located = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  } while (located < 0 && errno == EINTR);
  if (located < 0) {
    return LastError();
  }
  const OwnedHandle entry(static_cast<int>(located));
  struct stat status {};
  if (::fstat(entry.get(), &status) != 0) {
    return LastError();
  }
  if (!S_ISREG(status.st_mode)) {
    return EINVAL;
  }
  // Reopened through the checked handle, never by the path again: the same file, whatever the name
  // holds now.
  const std::string checkedEntry = "/proc/self/fd/" + std::to_string(entry.get());
  int descriptor = -1;
  do {
    descriptor = ::open(checkedEntry.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return LastError();
  }
  opened.resetTo(descriptor);
  return 0;
}

int CreateNewFile(const std::string& path, unsigned mode, OwnedHandle& created) noexcept {
  int descriptor = -1;
  do {
    descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode & 07777);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return LastError();
  }
  OwnedHandle file(descriptor);
  if (::fchmod(file.get(), mode & 07777) != 0) {
    return LastError();
  }
  created = std::move(file);
  return 0;
}

}  // namespace hoistwarden::platform
