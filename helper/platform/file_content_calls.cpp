#include "platform/file_content_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hoistwarden::platform {

int ReadAt(int descriptor, std::uint64_t offset, char* buffer, std::size_t size,
           std::size_t& count) noexcept {
  for (;;) {
    const ssize_t result = ::pread(descriptor, buffer, size, static_cast<off_t>(offset));
    if (result >= 0) {
      count = static_cast<std::size_t>(result);
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

int WriteSome(int descriptor, const char* buffer, std::size_t size, std::size_t& count) noexcept {
  for (;;) {
    const ssize_t result = ::write(descriptor, buffer, size);
    if (result >= 0) {
      count = static_cast<std::size_t>(result);
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

int SeekTo(int descriptor, std::uint64_t offset) noexcept {
  return ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int TruncateAtPosition(int descriptor) noexcept {
  const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
  if (position < 0) {
    return errno;
  }
  return ::ftruncate(descriptor, position) != 0 ? errno : 0;
}

int OpenAbsoluteDirectoryPath(const std::string& path, OwnedHandle& opened) noexcept {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    return errno;
  }
  opened.resetTo(descriptor);
  return 0;
}

}  // namespace hoistwarden::platform
