#pragma once

#include <cstdint>
#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// A named mutex is the flock of a lock file in an object namespace directory (object_namespace.h).
// Opens the file `name` below the namespace directory for reading and writing, creating it with mode
// 0600 when missing; no link is followed and the descriptor is never inherited. A file that somebody
// planted is refused before it is used: it must be a regular file with one link, owned by
// `expectedOwner`, with mode 0600. 0, EPERM for a file that fails those checks, or the errno of the
// failed call.
[[nodiscard]] int OpenNamespaceLockFile(int namespaceDirectory, const std::string& name,
                                        std::uint32_t expectedOwner, OwnedHandle& file);

}  // namespace hoistwarden::platform
