/*
 * Provides the steps for reading /proc about a process held as a pidfd: find its id, read a
 * record, confirm it still runs. Callers need that order, because a record is opened by id and
 * only the final check ties what was read to the pidfd. The id itself comes from this process's
 * fdinfo entry, read with the same record reader.
 */
#include "platform/process_record.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/owned_handle.h"
#include "platform/system_error_kind.h"

namespace hoistwarden::platform {
namespace {

// Records of one process are a few kilobytes; anything longer is not one.
constexpr std::size_t kMaxRecordBytes = 65536;

// The "Pid:" line of a pidfd's fdinfo, as a signed number (-1 once the process was reaped).
bool PidOfFdinfo(std::string_view content, std::int64_t& processId) noexcept {
  constexpr std::string_view kLabel = "Pid:";
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) {
      end = content.size();
    }
    std::string_view line = content.substr(start, end - start);
    if (line.starts_with(kLabel)) {
      line.remove_prefix(kLabel.size());
      // With no digit after the label the search gives npos; the minimum turns that into removing
      // the whole line, and the parse then fails on empty text.
      line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
      const auto [last, error] = std::from_chars(line.data(), line.data() + line.size(), processId);
      return error == std::errc() && last == line.data() + line.size() && !line.empty();
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

int ReadProcessRecord(const std::string& path, std::string& content) noexcept {
  const OwnedHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    return errno == ENOENT ? ESRCH : LastError();
  }
  // From here on a failure can leave part of the record in `content`, so it is usable only after a
  // 0.
  content.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      // A process that exits while its record is read leaves ESRCH here.
      return LastError();
    }
    if (count == 0) {
      return 0;
    }
    // Tested before appending, so `content` never grows past the limit; a record of exactly 65536
    // bytes still passes.
    if (content.size() + static_cast<std::size_t>(count) > kMaxRecordBytes) {
      return EIO;
    }
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

int ProcessIdOfPidfd(int pidfd, std::int64_t& processId) noexcept {
  if (pidfd < 0) {
    return EBADF;
  }
  std::string content;
  if (const int error = ReadProcessRecord("/proc/self/fdinfo/" + std::to_string(pidfd), content);
      error != 0) {
    // ReadProcessRecord reports a missing file as ESRCH, but a missing fdinfo entry means the
    // descriptor isn't open.
    return error == ESRCH ? EBADF : error;
  }
  std::int64_t found = 0;
  // A descriptor that is no pidfd has no "Pid:" line and ends here as well.
  if (!PidOfFdinfo(content, found) || found <= 0) {
    return ESRCH;
  }
  processId = found;
  return 0;
}

int RequirePidfdRunning(int pidfd) noexcept {
  pollfd entry{pidfd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    return LastError();
  }
  // This must come before the test of `ready`: poll counts a closed descriptor as ready, and it
  // would pass for an exited process.
  if ((entry.revents & POLLNVAL) != 0) {
    return EBADF;
  }
  return ready == 0 ? 0 : ESRCH;
}

}  // namespace hoistwarden::platform
