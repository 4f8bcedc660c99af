/*
 * Turns a connected AF_UNIX socket into a pidfd for the process at its other end. The caller first
 * gets the recorded ids from ReadSocketPeerCredentials and hands them to OpenSocketPeerProcess,
 * which obtains a pidfd by one of two routes and puts either result through the same final checks.
 * Functions return 0 or an errno, and the caller's handle is set only on success.
 */
#include "platform/socket_peer.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process_record.h"
#include "platform/system_error_kind.h"

// The C library's headers may predate the option; the kernel's value is fixed.
#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace hoistwarden::platform {
namespace {

int PidfdFromSocketOption(int socket, OwnedHandle& pidfd) noexcept {
  int descriptor = -1;
  socklen_t size = sizeof descriptor;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &descriptor, &size) != 0) {
    return LastError();
  }
  pidfd.resetTo(descriptor);
  return 0;
}

int PidfdFromProcessId(int socket, const SocketPeerCredentials& peer, OwnedHandle& pidfd) noexcept {
  // The upper bound keeps the cast to pid_t below from changing the id.
  if (peer.processId <= 0 || peer.processId > INT32_MAX) {
    return ESRCH;
  }
  OwnedHandle opened(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(peer.processId), 0U)));
  if (!opened.valid()) {
    return LastError();
  }
  SocketPeerCredentials again;
  if (const int error = ReadSocketPeerCredentials(socket, again); error != 0) {
    return error;
  }
  if (again.processId != peer.processId || again.uid != peer.uid) {
    return ESRCH;
  }
  pidfd = std::move(opened);
  return 0;
}

}  // namespace

int ReadSocketPeerCredentials(int socket, SocketPeerCredentials& peer) noexcept {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return LastError();
  }
  peer = {credentials.pid, credentials.uid, credentials.gid};
  return 0;
}

int OpenSocketPeerProcess(int socket, const SocketPeerCredentials& peer, OwnedHandle& pidfd,
                          PeerPidfdRoute route) noexcept {
  OwnedHandle opened;
  int error = ENOPROTOOPT;
  if (route != PeerPidfdRoute::processId) {
    error = PidfdFromSocketOption(socket, opened);
  }
  // Only ENOPROTOOPT lets automatic fall back to the id; any other error of the socket option is
  // final.
  if (route == PeerPidfdRoute::processId || (route == PeerPidfdRoute::automatic && error == ENOPROTOOPT)) {
    error = PidfdFromProcessId(socket, peer, opened);
  }
  if (error != 0) {
    return error;
  }
  std::int64_t processId = 0;
  if (const int named = ProcessIdOfPidfd(opened.get(), processId); named != 0) {
    return named;
  }
  // With a recorded id of 4100, a pidfd that names 4212 ends here.
  if (processId != peer.processId) {
    return ESRCH;
  }
  // A pidfd stays open after its process exits, so holding one does not show that the peer lives.
  if (const int running = RequirePidfdRunning(opened.get()); running != 0) {
    return running;
  }
  pidfd = std::move(opened);
  return 0;
}

}  // namespace hoistwarden::platform
