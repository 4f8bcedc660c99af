/*
 * Turns an absolute path into a directory handle, letting the kernel resolve links.
 */
#include "platform/linked_directory_open.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {

int OpenDirectoryFollowingLinks(const std::string& absolutePath, OwnedHandle& opened) noexcept {
  // A relative path would depend on the current directory. The empty test comes first because
  // front() needs a character.
  if (absolutePath.empty() || absolutePath.front() != '/') {
    return EINVAL;
  }
  int descriptor = -1;
  do {
    descriptor = ::open(absolutePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return LastError();
  }
  opened.resetTo(descriptor);
  return 0;
}

}  // namespace hoistwarden::platform
