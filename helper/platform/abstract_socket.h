#pragma once

#include <string_view>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// One attempt to connect to the AF_UNIX stream socket listening on the abstract name `name` (no file:
// the name lives in the network namespace and vanishes with its socket). The socket is made with
// SOCK_CLOEXEC, so no started program inherits it, and SOCK_NONBLOCK, so every later transfer waits
// only in poll. 0 with `socket` connected, or the errno: ECONNREFUSED when nobody listens on the name,
// EAGAIN when the listener's queue is full, ENAMETOOLONG when the name does not fit an address.
[[nodiscard]] int ConnectAbstractStreamSocket(std::string_view name, OwnedHandle& socket) noexcept;

}  // namespace hoistwarden::platform
