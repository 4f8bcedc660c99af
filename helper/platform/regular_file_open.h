#pragma once

#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// Opens the plain file `name` below `directory` for reading, one component and no link followed
// (OpenBeneath); a FIFO, socket, device or directory in its place is EINVAL, so a planted FIFO cannot
// block the reader. 0 with `file` open and blocking, or the errno.
[[nodiscard]] int OpenRegularFileBeneath(int directory, const std::string& name, OwnedHandle& file);

}  // namespace hoistwarden::platform
