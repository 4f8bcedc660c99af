#pragma once

#include <cstdint>

#include "platform/process_start_identity_source.h"

namespace hoistwarden::transactions {

// The start identity of a process (platform/process_start_identity.h): stored beside every process id so
// that a reused id is not taken for the process that was recorded.

// Of the process behind a pidfd: "owner process handle is invalid" for no descriptor, "owner process
// start identity unavailable" when it cannot be read (WindowsFileTransactionError).
std::int64_t GetProcessStartIdentity(int pidfd, const platform::ProcessStartIdentitySource& source);
// Of a process id: "owner process cannot be retained" when no such process can be opened.
std::int64_t GetProcessStartIdentityById(std::uint32_t processId,
                                         const platform::ProcessStartIdentitySource& source);

}  // namespace hoistwarden::transactions
