#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace hoistwarden::testing {

// A file of /proc/<pid>, or "" once the process ended: a read of a process that ends meanwhile fails
// with ESRCH, which a stream would raise.
inline std::string ReadProcessFile(const std::filesystem::path& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return {};
  }
  std::string content;
  char buffer[4096];
  ssize_t count = 0;
  while ((count = ::read(file, buffer, sizeof buffer)) > 0) {
    content.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(file);
  return count < 0 ? std::string() : content;
}

}  // namespace hoistwarden::testing
