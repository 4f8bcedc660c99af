/*
 * Reads small files whole under a size limit and turns each refusal into a PlatformFailure. Both
 * read functions open the file first and then examine the open descriptor, so the checks apply to
 * the very file that is read, even if its name is pointed elsewhere meanwhile.
 */
#include "system/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel/platform_failure.h"
#include "platform/owned_handle.h"

namespace glowmere::runner {
namespace {

using hoistwarden::platform::OwnedHandle;

[[noreturn]] void Refuse(std::string_view code, std::string_view label, std::string_view reason) {
  throw PlatformFailure(code, std::string(label) + " " + std::string(reason));
}

[[noreturn]] void RefuseErrno(std::string_view code, std::string_view label, std::string_view action,
                              int error) {
  Refuse(code, label, std::string(action) + ": " + std::strerror(error));
}

std::string ReadOpened(const OwnedHandle& file, std::size_t limit, std::string_view code,
                       std::string_view label) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) RefuseErrno(code, label, "cannot be examined", errno);
  if (!S_ISREG(status.st_mode)) Refuse(code, label, "is not a regular file");
  // A file of exactly `limit` bytes is accepted; one byte more is refused before anything is read.
  if (static_cast<std::size_t>(status.st_size) > limit) {
    Refuse(code, label, "is larger than " + std::to_string(limit) + " bytes");
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    // A signal interrupted the call before it delivered any bytes, so nothing is lost by repeating
    // it.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) RefuseErrno(code, label, "cannot be read", errno);
    if (count == 0) return content;
    // The file may grow after it was examined; the bound holds for what is read.
    if (content.size() + static_cast<std::size_t>(count) > limit) {
      Refuse(code, label, "is larger than " + std::to_string(limit) + " bytes");
    }
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

// O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer, so the file type
// check can refuse it. O_NOFOLLOW covers only the last path component.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

}  // namespace

std::string ReadBoundedFileAt(int directory, const std::string& name, std::size_t limit,
                              std::string_view code, std::string_view label) {
  const OwnedHandle file(::openat(directory, name.c_str(), kReadFlags));
  if (!file.valid()) RefuseErrno(code, label, "cannot be opened", errno);
  return ReadOpened(file, limit, code, label);
}

std::string ReadBoundedFile(const std::string& path, std::size_t limit, std::string_view code,
                            std::string_view label) {
  // AT_FDCWD resolves a relative path from the working directory.
  return ReadBoundedFileAt(AT_FDCWD, path, limit, code, label);
}

bool EntryExistsAt(int directory, const std::string& name, std::string_view code, std::string_view label) {
  struct stat status {};
  // Without following links, a link whose target is gone still counts as existing.
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT) return false;
  RefuseErrno(code, label, "cannot be examined", errno);
}

}  // namespace glowmere::runner
