#include "platform/path_walk_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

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

int FinalPathOfDescriptor(int descriptor, std::string& path) {
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length < 0) {
    return LastError();
  }
  if (static_cast<std::size_t>(length) >= buffer.size()) {
    return ENAMETOOLONG;
  }
  buffer.resize(static_cast<std::size_t>(length));
  path = std::move(buffer);
  return 0;
}

}  // namespace hoistwarden::platform
