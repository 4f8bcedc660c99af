#pragma once

#include <cstdint>

namespace hoistwarden::transactions {

// The start identity of a process (platform/process_identity.h): stored beside every process id so
// that a reused id is not taken for the process that was recorded.

// Of the process behind a pidfd: "owner process handle is invalid" for no descriptor, "owner process
// start identity unavailable" when it cannot be read (WindowsFileTransactionError).
std::uint64_t GetProcessStartIdentity(int pidfd);
// Of a process id: "owner process cannot be retained" when no such process can be opened.
std::uint64_t GetProcessStartIdentityById(std::uint32_t processId);

}  // namespace hoistwarden::transactions
