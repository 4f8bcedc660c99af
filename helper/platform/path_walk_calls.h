#pragma once

#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// The two ends of a walk from the root of the file system. Each returns 0 or the errno of the failed
// call.

// open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC): the start of a walk one component at a time.
[[nodiscard]] int OpenFileSystemRoot(OwnedHandle& root) noexcept;

// readlink of "/proc/self/fd/<descriptor>": the path the kernel reports for an open object, with
// " (deleted)" appended once it is gone. ENAMETOOLONG when it fills PATH_MAX bytes or more.
[[nodiscard]] int FinalPathOfDescriptor(int descriptor, std::string& path);

}  // namespace hoistwarden::platform
