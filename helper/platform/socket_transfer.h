#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/clock.h"

namespace hoistwarden::platform {

enum class SocketDirection : std::uint8_t { receive, send };

enum class SocketTransferStatus : std::uint8_t {
  complete,         // every byte moved
  deadlineExpired,  // a wait was due and the deadline was not later than the clock
  timedOut,         // the wait reached the deadline, or waiting itself failed
  peerExited,       // the peer process ended while nothing (more) was there to move
  peerClosed,       // a receive found the end of the stream while the peer process lives
  failed,           // send or receive failed; `error` holds the errno
};

struct SocketTransferResult {
  SocketTransferStatus status = SocketTransferStatus::complete;
  int error = 0;
};

// Moves exactly the bytes of `buffers`, in order, between them and the non-blocking stream `socket`,
// whose peer process is `peerPidfd`, before `deadline` (Unix milliseconds of `clock`); each send or
// receive covers every buffer still outstanding, so a frame's header and payload go out as one request
// without being copied together. The buffers are advanced as bytes move. Each step first tries the transfer;
// only when the socket has nothing to give or no room does it consult the deadline and poll the socket
// and the pidfd for the time left (at most kMaximumWaitMilliseconds). When both are ready the socket
// wins, so bytes the peer sent before it exited are still received; the end of the stream counts as the
// peer's exit when its pidfd is ready by then, else as a close. Sends use MSG_NOSIGNAL: a peer that is
// gone gives EPIPE (failed), never a SIGPIPE that would end this process.
SocketTransferResult TransferOnSocket(int socket, int peerPidfd, SocketDirection direction,
                                      std::span<iovec> buffers, std::int64_t deadline,
                                      const Clock& clock) noexcept;

}  // namespace hoistwarden::platform
