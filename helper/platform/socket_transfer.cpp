#include "platform/socket_transfer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/process_record.h"

namespace hoistwarden::platform {
namespace {

using enum SocketTransferStatus;

// One send or receive without waiting: the bytes moved, 0 at the end of the stream, or -1 with errno.
ssize_t MoveOnce(int socket, SocketDirection direction, char* buffer, std::size_t length) noexcept {
  if (direction == SocketDirection::receive) {
    return ::recv(socket, buffer, length, MSG_DONTWAIT);
  }
  return ::send(socket, buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

SocketTransferResult TransferOnSocket(int socket, int peerPidfd, SocketDirection direction, char* buffer,
                                      std::size_t length, std::int64_t deadline,
                                      const Clock& clock) noexcept {
  const short ready = direction == SocketDirection::receive ? POLLIN : POLLOUT;
  std::size_t moved = 0;
  while (moved < length) {
    const ssize_t count = MoveOnce(socket, direction, buffer + moved, length - moved);
    if (count > 0) {
      moved += static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) {
      return {RequirePidfdRunning(peerPidfd) == ESRCH ? peerExited : peerClosed, 0};
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return {failed, errno};
    }
    const std::optional<std::int64_t> remaining =
        RemainingWaitMilliseconds(deadline, clock.unixMilliseconds());
    if (!remaining) {
      return {deadlineExpired, 0};
    }
    // poll counts in int; a longer wait is served in turns.
    const int wait = static_cast<int>(std::min<std::int64_t>(*remaining, INT_MAX));
    pollfd entries[2] = {{socket, ready, 0}, {peerPidfd, POLLIN, 0}};
    const int polled = ::poll(entries, 2, wait);
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled < 0) {
      return {timedOut, errno};
    }
    if (polled == 0) {
      if (wait < *remaining) {
        continue;
      }
      return {timedOut, 0};
    }
    if (entries[0].revents != 0) {
      continue;
    }
    return {peerExited, 0};
  }
  return {complete, 0};
}

}  // namespace hoistwarden::platform
