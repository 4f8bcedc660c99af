#include "platform/abstract_socket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {

int ConnectAbstractStreamSocket(std::string_view name, OwnedHandle& socket) noexcept {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A leading zero byte puts the name in the abstract namespace; the name is not zero-terminated.
  if (name.size() + 1 > sizeof address.sun_path) {
    return ENAMETOOLONG;
  }
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

  OwnedHandle connecting(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!connecting.valid()) {
    return LastError();
  }
  // A non-blocking AF_UNIX connect never sleeps: it completes or fails at once.
  if (::connect(connecting.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return LastError();
  }
  socket = std::move(connecting);
  return 0;
}

}  // namespace hoistwarden::platform
