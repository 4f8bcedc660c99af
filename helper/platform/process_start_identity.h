#pragma once

// The start identity of a process, as the helper and the application's hand-off both compute it. This
// header and its source use the C library and the descriptor owner only, so that code outside the
// helper can link the one function instead of copying the rule.

#include <cstdint>
#include <string>
#include <string_view>

namespace hoistwarden::platform {

// A process is named by its id and its start identity: a positive signed 64-bit value (1 or more;
// journals store it as an integer) that names one process of one boot. It combines
// - the start time in clock ticks since boot, field 22 of /proc/<pid>/stat (bits 0-39), and
// - a 23-bit tag folded from the boot id, /proc/sys/kernel/random/boot_id (bits 40-62, never 0),
// so it changes across reboots and never moves with the wall clock: nothing of the real-time clock
// (such as the boot time in /proc/stat, which moves when the clock is stepped) goes into it. Within
// one boot two processes with the same id have different start identities. Identities are only ever
// compared for equality.

// The identity of a start time in ticks since the boot with boot id `bootId` (the 36-character text,
// an ending line feed allowed). EINVAL for a malformed boot id, EOVERFLOW for a start time beyond
// 2^40 ticks (more than three centuries at 100 ticks per second).
[[nodiscard]] int ComposeProcessStartIdentity(std::string_view bootId, std::uint64_t startTicks,
                                              std::int64_t& identity) noexcept;

// Both read the identity while holding a pidfd of the process and confirm afterwards that the pidfd's
// process has not exited, so the figures read belong to that process and not to a later one that got
// the same id. Each returns 0 or the errno: ESRCH when there is no such process, EIO for a record that
// does not parse. `procRoot` is where the process records are read (tests give a tree of their own).
[[nodiscard]] int ReadProcessStartIdentity(std::int64_t processId, std::int64_t& identity,
                                           std::string_view procRoot = "/proc") noexcept;
// The process behind a pidfd of this process (its id from /proc/self/fdinfo); EBADF for no pidfd.
[[nodiscard]] int ReadPidfdStartIdentity(int pidfd, std::int64_t& identity,
                                         std::string_view procRoot = "/proc") noexcept;

// The text form in requests: "linux:" followed by 16 lower-case hex digits.
std::string FormatProcessStartIdentity(std::int64_t identity);

std::uint32_t CurrentProcessId() noexcept;

}  // namespace hoistwarden::platform
