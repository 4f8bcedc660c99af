#pragma once

#include <cstdint>
#include <string>

#include "platform/owned_handle.h"
#include "platform/process_start_identity_source.h"

namespace hoistwarden::platform {

// A process is held as a pidfd, never as a bare id: a pidfd keeps naming its process after the id
// was given to another one, and becomes readable when its process exits.

// Opens the process (`processId`, `startIdentity`) as a pidfd: pidfd_open, then the start identity
// read through the pidfd must equal `startIdentity`. 0 with `pidfd` set; ESRCH when no such process
// runs (none with that id, or one with another start identity); another errno when opening or reading
// failed.
[[nodiscard]] int OpenProcessByIdentity(std::int64_t processId, std::int64_t startIdentity,
                                        OwnedHandle& pidfd, const ProcessStartIdentitySource& identities);

// The path of the program the process behind `pidfd` runs (the /proc/<pid>/exe link), read while the
// process lives. 0, or the errno: EBADF for no pidfd, ESRCH when the process has exited or has no
// program (a kernel thread), ENOENT when its program file was deleted (the link reads
// "<path> (deleted)": no file at that path is the one it runs).
[[nodiscard]] int ExecutablePathOfProcess(int pidfd, std::string& path);

}  // namespace hoistwarden::platform
