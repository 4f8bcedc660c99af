/*
 * Builds a process's start identity by packing its start ticks and a tag of the boot id into one
 * positive 64-bit number, and formats it as text. Both readers hold a pidfd and meet in
 * ReadIdentityHeld, which reads the stat record and the boot id, polls the pidfd and only then
 * composes the value. Composing is a pure function of its two inputs, so equal inputs give the
 * same identity wherever it is computed.
 */
#include "platform/process_start_identity.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/owned_handle.h"
#include "platform/process_record.h"
#include "platform/system_error_kind.h"

namespace hoistwarden::platform {
namespace {

// The two widths add up to 63 bits, which leaves the sign bit clear. Changing either one changes
// the identities computed, so they would no longer equal stored ones.
constexpr unsigned kTickBits = 40;
constexpr unsigned kBootTagBits = 23;
constexpr std::uint64_t kBootTagMask = (std::uint64_t{1} << kBootTagBits) - 1;
// 32 hex digits and 4 dashes.
constexpr std::size_t kBootIdLength = 36;
// Field 22 (start time) is the 20th field after the command name, which ends at the last ')'.
constexpr int kFieldsAfterNameToStartTime = 19;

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
  // Upper-case digits are refused too, so a boot id has just one accepted spelling.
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
    // Fails both for a dash in a digit's place and for a digit in a dash's place.
    if (dash != (bootId[index] == '-')) {
      return false;
    }
    if (!dash) {
      const int value = HexValue(bootId[index]);
      if (value < 0) {
        return false;
      }
      // Digits 0-15 go to the first half and 16-31 to the second; 16 digits of 4 bits fill 64 bits
      // exactly, so nothing is shifted out.
      std::uint64_t& half = halves[digits++ / 16];
      half = half << 4 | static_cast<std::uint64_t>(value);
    }
  }
  const std::uint64_t mixed = halves[0] ^ halves[1];
  // Shifts bind tighter than the exclusive or, so this folds bits 0-22, 23-45 and 46-63 onto each
  // other. If only bit 23 of `mixed` is set, the tag is 1.
  tag = (mixed ^ mixed >> kBootTagBits ^ mixed >> (2 * kBootTagBits)) & kBootTagMask;
  // Two equal halves cancel out to 0, for example. Using 1 instead keeps every identity at 2^40 or
  // more, even for a start at tick 0.
  if (tag == 0) {
    tag = 1;
  }
  return true;
}

int ReadStartTicks(std::string_view procRoot, std::int64_t processId, std::uint64_t& ticks) noexcept {
  std::string content;
  if (const int error =
          ReadProcessRecord(std::string(procRoot) + "/" + std::to_string(processId) + "/stat", content);
      error != 0) {
    return error;
  }
  // The last ')' is used because the command name may contain parentheses and spaces of its own.
  const std::size_t nameEnd = content.rfind(')');
  if (nameEnd == std::string::npos) {
    return EIO;
  }
  std::string_view rest = std::string_view(content).substr(nameEnd + 1);
  for (int field = 0; field < kFieldsAfterNameToStartTime; ++field) {
    // Starting at 1 passes over the space that `rest` begins with, so each round removes one field
    // and the loop stops in front of the start time.
    const std::size_t gap = rest.find(' ', 1);
    if (gap == std::string_view::npos) {
      return EIO;
    }
    rest.remove_prefix(gap);
  }
  rest.remove_prefix(1);
  return ParseUnsigned(rest.substr(0, rest.find(' ')), ticks) ? 0 : EIO;
}

int ReadIdentityHeld(std::string_view procRoot, std::int64_t processId, int pidfd,
                     std::int64_t& identity) noexcept {
  std::uint64_t startTicks = 0;
  if (const int error = ReadStartTicks(procRoot, processId, startTicks); error != 0) {
    return error;
  }
  std::string bootId;
  if (const int error = ReadProcessRecord(std::string(procRoot) + "/sys/kernel/random/boot_id", bootId);
      error != 0) {
    // ESRCH would tell the caller that the process is gone, while here it is the boot id that
    // can't be found.
    return error == ESRCH ? EIO : error;
  }
  // Comes after both reads, so the ticks can't be those of a later process with the same id.
  if (const int error = RequirePidfdRunning(pidfd); error != 0) {
    return error;
  }
  const int error = ComposeProcessStartIdentity(bootId, startTicks, identity);
  // To these callers a malformed boot id is an unreadable record, not a bad argument of theirs.
  // EOVERFLOW passes through.
  return error == EINVAL ? EIO : error;
}

}  // namespace

int ComposeProcessStartIdentity(std::string_view bootId, std::uint64_t startTicks,
                                std::int64_t& identity) noexcept {
  std::uint64_t tag = 0;
  if (!BootTag(bootId, tag)) {
    return EINVAL;
  }
  // A larger start time would spill into the tag's bits and could equal the identity of another
  // boot.
  if (startTicks >> kTickBits != 0) {
    return EOVERFLOW;
  }
  // Tag 1 and 5 ticks give 2^40 + 5 = 1099511627781.
  identity = static_cast<std::int64_t>(tag << kTickBits | startTicks);
  return 0;
}

int ReadProcessStartIdentity(std::int64_t processId, std::int64_t& identity,
                             std::string_view procRoot) noexcept {
  if (processId <= 0) {
    return ESRCH;
  }
  const OwnedHandle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0U)));
  if (pidfd.get() < 0) {
    return LastError();
  }
  return ReadIdentityHeld(procRoot, processId, pidfd.get(), identity);
}

int ReadPidfdStartIdentity(int pidfd, std::int64_t& identity, std::string_view procRoot) noexcept {
  // The id comes from the real /proc/self/fdinfo even when `procRoot` points elsewhere; just the
  // stat record and boot id follow `procRoot`.
  std::int64_t processId = 0;
  if (const int error = ProcessIdOfPidfd(pidfd, processId); error != 0) {
    return error;
  }
  return ReadIdentityHeld(procRoot, processId, pidfd, identity);
}

std::string FormatProcessStartIdentity(std::int64_t identity) {
  // 16 digits and the terminating null. Zero padding fixes the length: 2^40 + 5 becomes
  // "linux:0000010000000005".
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(identity));
  return "linux:" + std::string(digits, 16);
}

std::uint32_t CurrentProcessId() noexcept {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace hoistwarden::platform
