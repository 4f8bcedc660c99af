#pragma once

#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// Opens the directory at an absolute path for reading (O_DIRECTORY|O_NOFOLLOW|O_CLOEXEC): the last
// component must be a directory itself, not a symbolic link to one. Returns 0 or the errno: ELOOP
// for a link, ENOTDIR for another object, ENOENT when missing.
[[nodiscard]] int OpenDirectoryPath(const std::string& path, OwnedHandle& opened) noexcept;

}  // namespace hoistwarden::platform
