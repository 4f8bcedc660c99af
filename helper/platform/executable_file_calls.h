#pragma once

#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// open(path, O_RDONLY|O_NOFOLLOW|O_CLOEXEC|O_NOCTTY|O_NONBLOCK) of a regular file: a symbolic link as the
// last component fails with ELOOP, and O_NONBLOCK keeps a FIFO planted under the name from blocking
// the open. Anything but a regular file is closed again and gives EINVAL. Returns 0 or the errno.
[[nodiscard]] int OpenRegularFileNoFollow(const std::string& path, OwnedHandle& opened) noexcept;

// open(path, O_WRONLY|O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC) and fchmod to exactly `mode`: a new file,
// never one that exists, whatever the umask. Returns 0 or the errno.
[[nodiscard]] int CreateNewFile(const std::string& path, unsigned mode, OwnedHandle& created) noexcept;

}  // namespace hoistwarden::platform
