#pragma once

#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// Opens the directory that `absolutePath` leads to, following symbolic links on the way and at the
// end (O_PATH|O_DIRECTORY|O_CLOEXEC): for a path given by a caller that is to be turned into the
// directory it really names (FinalPathOfDescriptor then tells where that is). 0 or the errno; EINVAL
// for a path that is not absolute.
[[nodiscard]] int OpenDirectoryFollowingLinks(const std::string& absolutePath, OwnedHandle& opened) noexcept;

}  // namespace hoistwarden::platform
