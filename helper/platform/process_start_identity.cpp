#include "platform/process_start_identity.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

namespace hoistwarden::platform {
namespace {

constexpr unsigned kTickBits = 40;
constexpr unsigned kBootTagBits = 23;
constexpr std::uint64_t kBootTagMask = (std::uint64_t{1} << kBootTagBits) - 1;
constexpr std::size_t kBootIdLength = 36;
// Field 22 (start time) is the 20th field after the command name, which ends at the last ')'.
constexpr int kFieldsAfterNameToStartTime = 19;
// /proc records of one process are a few hundred bytes; anything longer is not one.
constexpr std::size_t kMaxRecordBytes = 65536;

// Closes a descriptor on every way out; this file stays free of the helper's own types.
class ClosingDescriptor {
 public:
  explicit ClosingDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
  ClosingDescriptor(const ClosingDescriptor&) = delete;
  ClosingDescriptor& operator=(const ClosingDescriptor&) = delete;
  ~ClosingDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  int get() const noexcept { return descriptor_; }

 private:
  int descriptor_;
};

int LastErrorOr(int fallback) noexcept {
  return errno != 0 ? errno : fallback;
}

// Reads a small /proc file whole; /proc files report size 0, so read until the end.
int ReadRecord(const std::string& path, std::string& content) noexcept {
  const ClosingDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    return errno == ENOENT ? ESRCH : LastErrorOr(EIO);
  }
  content.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return LastErrorOr(EIO);
    }
    if (count == 0) {
      return 0;
    }
    if (content.size() + static_cast<std::size_t>(count) > kMaxRecordBytes) {
      return EIO;
    }
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

bool ParseUnsigned(std::string_view text, std::uint64_t& value) noexcept {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

int HexValue(char digit) noexcept {
  if (digit >= '0' && digit <= '9') {
    return digit - '0';
  }
  if (digit >= 'a' && digit <= 'f') {
    return digit - 'a' + 10;
  }
  return -1;
}

// The boot id's 128 bits folded into a tag of 23 bits that is never 0.
bool BootTag(std::string_view bootId, std::uint64_t& tag) noexcept {
  if (bootId.size() == kBootIdLength + 1 && bootId.back() == '\n') {
    bootId.remove_suffix(1);
  }
  if (bootId.size() != kBootIdLength) {
    return false;
  }
  std::uint64_t halves[2] = {0, 0};
  int digits = 0;
  for (std::size_t index = 0; index < bootId.size(); ++index) {
    const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
    if (dash != (bootId[index] == '-')) {
      return false;
    }
    if (!dash) {
      const int value = HexValue(bootId[index]);
      if (value < 0) {
        return false;
      }
      std::uint64_t& half = halves[digits++ / 16];
      half = half << 4 | static_cast<std::uint64_t>(value);
    }
  }
  const std::uint64_t mixed = halves[0] ^ halves[1];
  tag = (mixed ^ mixed >> kBootTagBits ^ mixed >> (2 * kBootTagBits)) & kBootTagMask;
  if (tag == 0) {
    tag = 1;
  }
  return true;
}

int ReadStartTicks(std::string_view procRoot, std::int64_t processId, std::uint64_t& ticks) noexcept {
  std::string content;
  if (const int error =
          ReadRecord(std::string(procRoot) + "/" + std::to_string(processId) + "/stat", content);
      error != 0) {
    return error;
  }
  const std::size_t nameEnd = content.rfind(')');
  if (nameEnd == std::string::npos) {
    return EIO;
  }
  std::string_view rest = std::string_view(content).substr(nameEnd + 1);
  for (int field = 0; field < kFieldsAfterNameToStartTime; ++field) {
    const std::size_t gap = rest.find(' ', 1);
    if (gap == std::string_view::npos) {
      return EIO;
    }
    rest.remove_prefix(gap);
  }
  rest.remove_prefix(1);
  return ParseUnsigned(rest.substr(0, rest.find(' ')), ticks) ? 0 : EIO;
}

// 0 while the pidfd's process has not exited (a pidfd becomes readable when it does).
int RequireRunning(int pidfd) noexcept {
  pollfd entry{pidfd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    return LastErrorOr(EIO);
  }
  return ready == 0 ? 0 : ESRCH;
}

int ReadIdentityHeld(std::string_view procRoot, std::int64_t processId, int pidfd,
                     std::int64_t& identity) noexcept {
  std::uint64_t startTicks = 0;
  if (const int error = ReadStartTicks(procRoot, processId, startTicks); error != 0) {
    return error;
  }
  std::string bootId;
  if (const int error = ReadRecord(std::string(procRoot) + "/sys/kernel/random/boot_id", bootId);
      error != 0) {
    return error == ESRCH ? EIO : error;
  }
  if (const int error = RequireRunning(pidfd); error != 0) {
    return error;
  }
  const int error = ComposeProcessStartIdentity(bootId, startTicks, identity);
  return error == EINVAL ? EIO : error;
}

// The "Pid:" line of a pidfd's fdinfo; -1 once the process was reaped, which the unsigned parse
// refuses.
bool PidOfFdinfo(std::string_view content, std::uint64_t& processId) noexcept {
  constexpr std::string_view kLabel = "Pid:";
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) {
      end = content.size();
    }
    std::string_view line = content.substr(start, end - start);
    if (line.starts_with(kLabel)) {
      line.remove_prefix(kLabel.size());
      line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
      return ParseUnsigned(line, processId);
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

int ComposeProcessStartIdentity(std::string_view bootId, std::uint64_t startTicks,
                                std::int64_t& identity) noexcept {
  std::uint64_t tag = 0;
  if (!BootTag(bootId, tag)) {
    return EINVAL;
  }
  if (startTicks >> kTickBits != 0) {
    return EOVERFLOW;
  }
  identity = static_cast<std::int64_t>(tag << kTickBits | startTicks);
  return 0;
}

int ReadProcessStartIdentity(std::int64_t processId, std::int64_t& identity,
                             std::string_view procRoot) noexcept {
  if (processId <= 0) {
    return ESRCH;
  }
  const ClosingDescriptor pidfd(
      static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0U)));
  if (pidfd.get() < 0) {
    return LastErrorOr(ESRCH);
  }
  return ReadIdentityHeld(procRoot, processId, pidfd.get(), identity);
}

int ReadPidfdStartIdentity(int pidfd, std::int64_t& identity, std::string_view procRoot) noexcept {
  if (pidfd < 0) {
    return EBADF;
  }
  std::string content;
  if (const int error = ReadRecord("/proc/self/fdinfo/" + std::to_string(pidfd), content); error != 0) {
    return error == ESRCH ? EBADF : error;
  }
  std::uint64_t processId = 0;
  if (!PidOfFdinfo(content, processId)) {
    return ESRCH;
  }
  return ReadIdentityHeld(procRoot, static_cast<std::int64_t>(processId), pidfd, identity);
}

std::string FormatProcessStartIdentity(std::int64_t identity) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(identity));
  return "linux:" + std::string(digits, 16);
}

std::uint32_t CurrentProcessId() noexcept {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace hoistwarden::platform
