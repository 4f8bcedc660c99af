#pragma once

#include <cstdint>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// What the kernel recorded of the process at the other end of a connected AF_UNIX socket when that
// process called listen() or connect() (SO_PEERCRED): its id as this process's pid namespace sees it
// (0 when it cannot see it), its effective uid and gid.
struct SocketPeerCredentials {
  std::int64_t processId = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

// 0 or the errno of getsockopt.
[[nodiscard]] int ReadSocketPeerCredentials(int socket, SocketPeerCredentials& peer) noexcept;

// How the peer's pidfd is obtained.
enum class PeerPidfdRoute : std::uint8_t {
  // SO_PEERPIDFD (Linux 6.5 and later): the kernel's own reference to the recorded process, which no
  // later process with the same id can take over.
  socketOption,
  // pidfd_open of the recorded id, after which SO_PEERCRED must still give that id and uid. Leaves a
  // window: the recorded process may have exited and its id gone to a new process before pidfd_open,
  // while the socket stays open in a process that inherited it; the record cannot show that, since the
  // kernel fixed it when the peer listened.
  processId,
  // socketOption where the kernel has it, else processId.
  automatic,
};

// Opens the peer process of `socket` as a pidfd; `peer` is what ReadSocketPeerCredentials gave. The
// pidfd must name the live process with id `peer.processId`. 0 with `pidfd` set; ESRCH when the peer
// process has exited, cannot be named or is not the recorded one; ENOPROTOOPT from socketOption on a
// kernel without SO_PEERPIDFD; another errno when a call failed.
[[nodiscard]] int OpenSocketPeerProcess(int socket, const SocketPeerCredentials& peer, OwnedHandle& pidfd,
                                        PeerPidfdRoute route = PeerPidfdRoute::automatic) noexcept;

}  // namespace hoistwarden::platform
