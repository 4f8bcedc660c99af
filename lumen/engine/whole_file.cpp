/*
 * Writes and reads files in one piece and reports failures as EngineFailure. Writing fills a
 * temporary file and renames it over the target, so a failed write leaves the old content in
 * place. Reading checks type and size on the open descriptor, so the checks concern the very file
 * that is read.
 */
#include "engine/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/effect_messages.h"
#include "engine/engine_failure.h"
#include "engine/fresh_id.h"

namespace lumen {

namespace {

// Closes the file read by readWholeFile on every way out.
struct WholeFileDescriptor {
  explicit WholeFileDescriptor(int descriptor) : fd(descriptor) {}
  // A copy would close the same descriptor twice.
  WholeFileDescriptor(const WholeFileDescriptor&) = delete;
  WholeFileDescriptor& operator=(const WholeFileDescriptor&) = delete;
  ~WholeFileDescriptor() { ::close(fd); }
  int fd;
};

}  // namespace

void writeWholeFile(const std::string& path, const std::string& text) {
  const std::filesystem::path target(path);
  std::filesystem::path temporary = target;
  // Stays in the target's directory because a rename cannot cross file systems.
  temporary += ".part-" + freshId();
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed before the test so that a full disk shows here, not unnoticed in the destructor. A
    // failed open ends in the same branch.
    out.flush();
    if (!out) {
      // Taken before the removal, which may change errno.
      const std::string reason = std::strerror(errno);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw EngineFailure(messages::cannotWriteFile(path, reason));
    }
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, target, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw EngineFailure(messages::cannotWriteFile(path, renamed.message()));
  }
}

std::string readWholeFile(const std::string& path, std::size_t limit) {
  // Opened without blocking: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    throw EngineFailure(messages::cannotReadFile(std::strerror(errno)));
  }
  // Created only after a successful open, so it never closes -1.
  const WholeFileDescriptor closing{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    throw EngineFailure(messages::cannotReadFile(std::strerror(errno)));
  }
  // Opening a directory for reading succeeds, so it has to be refused here.
  if (!S_ISREG(status.st_mode)) {
    throw EngineFailure(messages::cannotReadFile(messages::kNotARegularFile));
  }
  // A file of exactly limit bytes is accepted.
  if (static_cast<std::uintmax_t>(status.st_size) > limit) {
    throw EngineFailure(messages::cannotReadFile(messages::largerThan(limit)));
  }
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data arrived; trying again loses nothing.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw EngineFailure(messages::cannotReadFile(std::strerror(errno)));
    }
    if (got == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<std::size_t>(got) > limit) {
      throw EngineFailure(messages::cannotReadFile(messages::largerThan(limit)));
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace lumen
