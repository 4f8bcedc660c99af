#include "platform/socket_transfer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>

#include "platform/process_record.h"

namespace hoistwarden::platform {
namespace {

using enum SocketTransferStatus;

// One send or receive of the outstanding buffers without waiting: the bytes moved, 0 at the end of the
// stream, or -1 with errno.
ssize_t MoveOnce(int socket, SocketDirection direction, std::span<iovec> outstanding) noexcept {
  msghdr message{};
  message.msg_iov = outstanding.data();
  message.msg_iovlen = std::min<std::size_t>(outstanding.size(), IOV_MAX);
  if (direction == SocketDirection::receive) {
    return ::recvmsg(socket, &message, MSG_DONTWAIT);
  }
  return ::sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Drops the buffers already filled or sent and shortens the first one still outstanding.
std::span<iovec> Advance(std::span<iovec> buffers, std::size_t moved) noexcept {
  while (!buffers.empty() && moved >= buffers.front().iov_len) {
    moved -= buffers.front().iov_len;
    buffers = buffers.subspan(1);
  }
  if (!buffers.empty()) {
    buffers.front().iov_base = static_cast<char*>(buffers.front().iov_base) + moved;
    buffers.front().iov_len -= moved;
  }
  return buffers;
}

// Skips the empty buffers at the front.
std::span<iovec> Outstanding(std::span<iovec> buffers) noexcept {
  return Advance(buffers, 0);
}

}  // namespace

SocketTransferResult TransferOnSocket(int socket, int peerPidfd, SocketDirection direction,
                                      std::span<iovec> buffers, std::int64_t deadline,
                                      const Clock& clock) noexcept {
  const short ready = direction == SocketDirection::receive ? POLLIN : POLLOUT;
  std::span<iovec> outstanding = Outstanding(buffers);
  while (!outstanding.empty()) {
    const ssize_t count = MoveOnce(socket, direction, outstanding);
    if (count > 0) {
      outstanding = Advance(outstanding, static_cast<std::size_t>(count));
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
