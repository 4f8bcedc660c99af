#pragma once

#include <sys/types.h>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// Opens a child of this process that the caller has not reaped yet as a pidfd: until it is reaped its id
// names no other process, so no start identity needs checking. 0, or the errno of pidfd_open.
[[nodiscard]] int OpenUnreapedChild(pid_t child, OwnedHandle& pidfd) noexcept;

}  // namespace hoistwarden::platform
