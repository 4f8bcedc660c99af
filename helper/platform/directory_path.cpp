/*
 * Opens a directory in a single open call, repeated on EINTR, and sets `opened` only on success,
 * so a failure leaves it as it was.
 */
#include "platform/directory_path.h"

#include <fcntl.h>

#include <cerrno>

namespace hoistwarden::platform {

int OpenDirectoryPath(const std::string& path, OwnedHandle& opened) noexcept {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return errno != 0 ? errno : EIO;
  }
  opened.resetTo(descriptor);
  return 0;
}

}  // namespace hoistwarden::platform
