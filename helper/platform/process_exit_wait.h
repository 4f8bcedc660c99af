#pragma once

#include <cstdint>

#include "platform/file_system_calls.h"

namespace hoistwarden::platform {

// How a wait for a process's exit ended.
enum class ProcessExitWait : std::uint8_t { exited, timedOut, failed };

// Waits up to `timeoutMilliseconds` (0 or more) for the process behind `pidfd` to exit: a pidfd becomes
// readable then. Interrupted waits resume with the time left.
ProcessExitWait WaitForProcessExit(int pidfd, std::int64_t timeoutMilliseconds) noexcept;

// The status of the program file the process behind `pidfd` runs (what /proc/<pid>/exe leads to), read
// while the process lives. 0, or the errno: ESRCH once the process has exited.
[[nodiscard]] int RunningImageStatus(int pidfd, FileStatus& status) noexcept;

}  // namespace hoistwarden::platform
