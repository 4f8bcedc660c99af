#pragma once

#include <cstdint>
#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// Opens the program file at the absolute `path` for starting it from the descriptor (execveat), never
// by path again, and only when nobody but `owner` and root can change it: every component is opened
// without following links (ELOOP for a symbolic link); the file must be a regular file that only
// `owner` and root may write, and its directory and every directory above it must pass the ownership
// audit for `owner` (platform/ownership_audit.h; EPERM otherwise). `owner` 0 admits root alone. 0 with
// `program` open for reading, or the errno.
[[nodiscard]] int OpenOwnerControlledProgram(const std::string& path, std::uint32_t owner,
                                             OwnedHandle& program);

}  // namespace hoistwarden::platform
