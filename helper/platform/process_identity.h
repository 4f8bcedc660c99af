#pragma once

#include <cstdint>

namespace hoistwarden::platform {

// A process is named by its id and its start identity: the start time in 100-ns units since
// 1601-01-01 UTC (boot time from /proc/stat "btime" plus field 22 of /proc/PID/stat), the integer
// shape of a Windows FILETIME. A reused id comes with another start identity.
//
// Both read the identity while holding a pidfd of the process and confirm afterwards that the pidfd's
// process has not exited, so the figures read from /proc belong to that process and not to a later
// one that got the same id. Each returns 0 or the errno (ESRCH when there is no such process).
[[nodiscard]] int ReadProcessStartIdentity(std::int64_t processId, std::uint64_t& identity) noexcept;
[[nodiscard]] int ReadPidfdStartIdentity(int pidfd, std::uint64_t& identity) noexcept;

std::uint32_t CurrentProcessId() noexcept;

}  // namespace hoistwarden::platform
