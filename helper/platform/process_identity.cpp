/*
 * Computes a process's start time as a count of 100-ns units since 1601, from the boot time and
 * the process's start ticks. Both public readers end in ReadIdentityHeld, one with a pidfd it
 * opens itself and the other with the caller's pidfd and the id found in its fdinfo record. The
 * /proc files are read by id, so the pidfd is polled after the reads and before the identity is
 * set. The result rests on the boot time in /proc/stat, so it is comparable only while that figure
 * stays the same.
 */
#include "platform/process_identity.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#include "platform/owned_handle.h"
#include "platform/system_error_kind.h"

namespace hoistwarden::platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kEpochDifferenceSeconds = 11644473600ULL;
constexpr std::uint64_t kUnitsPerSecond = 10000000ULL;
// Field 22 (start time) is the 20th field after the command name, which ends at the last ')'.
constexpr int kFieldsAfterNameToStartTime = 19;

// Reads a small /proc file whole; /proc files report size 0, so read until the end.
int ReadProcFile(const std::string& path, std::string& content) noexcept {
  const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) {
    // A missing file under /proc/<pid> means the process is gone, so callers see ESRCH for it
    // rather than ENOENT.
    return errno == ENOENT ? ESRCH : LastError();
  }
  const OwnedHandle file(raw);
  content.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return LastError();
    }
    if (count == 0) {
      return 0;
    }
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

// Accepts the text only if all of it is one number. A sign, a trailing character, an empty text or
// a value beyond 64 bits is refused.
bool ParseUnsigned(std::string_view text, std::uint64_t& value) noexcept {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The number that follows `label` on its own line of `content`.
bool FindLabelledNumber(std::string_view content, std::string_view label, std::string_view& number) noexcept {
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) {
      end = content.size();
    }
    const std::string_view line = content.substr(start, end - start);
    if (line.starts_with(label)) {
      // The result is a view into `content`, which has to outlive it. A label with nothing but
      // blanks after it gives an empty view, which ParseUnsigned then refuses.
      number = line.substr(label.size());
      const std::size_t first = number.find_first_not_of(" \t");
      number = first == std::string_view::npos ? std::string_view() : number.substr(first);
      return true;
    }
    start = end + 1;
  }
  return false;
}

int ReadBootSeconds(std::uint64_t& seconds) noexcept {
  std::string content;
  if (const int error = ReadProcFile("/proc/stat", content); error != 0) {
    return error;
  }
  std::string_view number;
  // The space in the label is part of the match, so a longer word that starts with "btime" is not
  // taken for it.
  if (!FindLabelledNumber(content, "btime ", number) || !ParseUnsigned(number, seconds)) {
    return EIO;
  }
  return 0;
}

int ReadStartTicks(std::int64_t processId, std::uint64_t& ticks) noexcept {
  std::string content;
  if (const int error = ReadProcFile("/proc/" + std::to_string(processId) + "/stat", content); error != 0) {
    return error;
  }
  // A command name can hold spaces and ')' itself, as in "7 (a) b) S 1 ...", so the search runs
  // from the back and fields are counted from there.
  const std::size_t nameEnd = content.rfind(')');
  if (nameEnd == std::string::npos) {
    return EIO;
  }
  std::string_view rest = std::string_view(content).substr(nameEnd + 1);
  for (int field = 0; field < kFieldsAfterNameToStartTime; ++field) {
    // `rest` starts with the space before a field; searching from 1 skips that space and finds the
    // next one. Each pass drops one field, so 19 passes lead from field 3 to field 22.
    const std::size_t gap = rest.find(' ', 1);
    if (gap == std::string_view::npos) {
      return EIO;
    }
    rest.remove_prefix(gap);
  }
  rest.remove_prefix(1);
  return ParseUnsigned(rest.substr(0, rest.find(' ')), ticks) ? 0 : EIO;
}

// True while the pidfd's process has not exited (a pidfd becomes readable when it does).
int RequireRunning(int pidfd) noexcept {
  pollfd entry{pidfd, POLLIN, 0};
  int ready = 0;
  do {
    // A timeout of 0 makes this a query that doesn't block; just an interrupted call is repeated.
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    return LastError();
  }
  return ready == 0 ? 0 : ESRCH;
}

int ReadIdentityHeld(std::int64_t processId, int pidfd, std::uint64_t& identity) noexcept {
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (ticksPerSecond <= 0) {
    return EIO;
  }
  std::uint64_t bootSeconds = 0;
  std::uint64_t startTicks = 0;
  if (const int error = ReadBootSeconds(bootSeconds); error != 0) {
    return error;
  }
  if (const int error = ReadStartTicks(processId, startTicks); error != 0) {
    return error;
  }
  // Had the process exited during the reads, its id could have been reused and the ticks could be
  // another's. Still running now means it held the id throughout.
  if (const int error = RequireRunning(pidfd); error != 0) {
    return error;
  }
  const auto tick = static_cast<std::uint64_t>(ticksPerSecond);
  // Whole seconds and the remaining ticks are scaled apart, which keeps the products small without
  // losing the fraction. At 100 ticks per second, 12345 ticks give 123 * 10000000 + 45 * 10000000
  // / 100 = 1234500000 units, or 123.45 s.
  identity = (bootSeconds + kEpochDifferenceSeconds) * kUnitsPerSecond + startTicks / tick * kUnitsPerSecond +
             startTicks % tick * kUnitsPerSecond / tick;
  return 0;
}

}  // namespace

int ReadProcessStartIdentity(std::int64_t processId, std::uint64_t& identity) noexcept {
  if (processId <= 0) {
    return ESRCH;
  }
  // The pidfd is opened before anything is read, so the later check covers the whole span of the
  // reads.
  const long raw = ::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0U);
  if (raw < 0) {
    return LastError();
  }
  const OwnedHandle pidfd(static_cast<int>(raw));
  return ReadIdentityHeld(processId, pidfd.get(), identity);
}

int ReadPidfdStartIdentity(int pidfd, std::uint64_t& identity) noexcept {
  if (pidfd < 0) {
    return EBADF;
  }
  std::string content;
  if (const int error = ReadProcFile("/proc/self/fdinfo/" + std::to_string(pidfd), content); error != 0) {
    // The missing file here is this process's own fdinfo entry, so the descriptor is not open;
    // ESRCH would wrongly speak of the process.
    return error == ESRCH ? EBADF : error;
  }
  std::string_view number;
  std::uint64_t processId = 0;
  // "Pid:" is -1 once the process was reaped, which the unsigned parse refuses.
  if (!FindLabelledNumber(content, "Pid:", number) || !ParseUnsigned(number, processId)) {
    return ESRCH;
  }
  return ReadIdentityHeld(static_cast<std::int64_t>(processId), pidfd, identity);
}

std::uint32_t CurrentProcessId() noexcept {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace hoistwarden::platform
