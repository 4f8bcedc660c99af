#include "platform/executable_file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {

int OpenRegularFileNoFollow(const std::string& path, OwnedHandle& opened) noexcept {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return LastError();
  }
  OwnedHandle file(descriptor);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return LastError();
  }
  if (!S_ISREG(status.st_mode)) {
    return EINVAL;
  }
  opened = std::move(file);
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
