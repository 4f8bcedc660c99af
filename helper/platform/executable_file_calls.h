#pragma once

#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// Opens the regular file at `path` for reading, following no symbolic link in any component (ELOOP):
// the path is walked to an O_PATH handle, its type checked, and only a regular file is reopened through
// that handle. A FIFO, socket, device or directory in its place is never opened and gives EINVAL.
// Returns 0 or the errno.
[[nodiscard]] int OpenRegularFileNoFollow(const std::string& path, OwnedHandle& opened) noexcept;

// open(path, O_WRONLY|O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC) and fchmod to exactly `mode`: a new file,
// never one that exists, whatever the umask. Returns 0 or the errno.
[[nodiscard]] int CreateNewFile(const std::string& path, unsigned mode, OwnedHandle& created) noexcept;

}  // namespace hoistwarden::platform
