#pragma once

// Reading what /proc says of a process held as a pidfd. C library only, like the start identity that
// builds on it, so code outside the helper can link it.

#include <cstdint>
#include <string>

namespace hoistwarden::platform {

// The content of a small /proc record, read whole (/proc files report size 0). 0 or the errno: ESRCH
// when the record does not exist (its process is gone), EIO when it is larger than a process record
// can be.
[[nodiscard]] int ReadProcessRecord(const std::string& path, std::string& content) noexcept;

// The id of the process behind `pidfd`, from the "Pid:" line of its /proc/self/fdinfo record. EBADF
// when `pidfd` is not an open descriptor, ESRCH when it is no pidfd, when its process was reaped
// (-1) or when it lives in a pid namespace this process cannot see (0).
[[nodiscard]] int ProcessIdOfPidfd(int pidfd, std::int64_t& processId) noexcept;

// 0 while the pidfd's process has not exited, ESRCH once it has (a pidfd becomes readable then).
// Whatever was read of /proc/<pid> before a 0 from here belongs to that process, not to a later one
// that was given the same id.
[[nodiscard]] int RequirePidfdRunning(int pidfd) noexcept;

}  // namespace hoistwarden::platform
