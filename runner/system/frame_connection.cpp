/*
 * Carries length-prefixed messages over a stream socket, where one send may arrive in several
 * pieces. Writing builds header and payload in one buffer and pushes it out under a single
 * deadline. Reading collects bytes in pending_, which outlives a call: missingBytes works out from
 * it how much to ask for next, first the header and then the payload. Both directions use
 * non-blocking socket calls and do their waiting in poll, so deadlines hold and the reader can
 * watch the peer process as well.
 */
#include "system/frame_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"

namespace glowmere::runner {
namespace {

constexpr std::size_t kHeaderBytes = 4;

[[noreturn]] void PipeFailed(const std::string& message) {
  throw PlatformFailure(verna_lift_error_code::kPipeFailed, message);
}

// Applied to lengths being sent and to lengths read from the peer, so both directions keep the
// same bounds: 0 and 1048577 raise, 1 and 1048576 pass.
void CheckPayloadLength(std::size_t length) {
  if (length < kMinFramePayloadBytes || length > kMaxFramePayloadBytes) {
    PipeFailed("A pipe frame of " + std::to_string(length) + " bytes is outside 1 to " +
               std::to_string(kMaxFramePayloadBytes) + " bytes.");
  }
}

// Milliseconds to wait for poll: -1 without a deadline, 0 once it has passed.
int PollTimeout(const std::optional<SteadyDeadline>& deadline) {
  if (!deadline) return -1;
  // Rounded up, so 0.4 ms left waits 1 ms; rounding down would give 0 and report a timeout before
  // the deadline.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  // The cap keeps a far deadline within the int that poll takes.
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30));
}

// Returns 0 only when the wait timed out. The timeout is worked out again on each pass, so a run
// of signals cannot stretch the wait beyond the deadline.
int PollRetrying(pollfd* entries, nfds_t count, const std::optional<SteadyDeadline>& deadline) {
  for (;;) {
    const int ready = ::poll(entries, count, PollTimeout(deadline));
    if (ready >= 0) return ready;
    if (errno != EINTR) PipeFailed(std::string("Waiting on the pipe failed: ") + std::strerror(errno));
  }
}

}  // namespace

bool FrameConnection::writeFrame(std::string_view payload) {
  CheckPayloadLength(payload.size());
  std::string frame(kHeaderBytes, '\0');
  const auto length = static_cast<std::uint32_t>(payload.size());
  // Most significant byte first, whatever the machine's byte order: a length of 300 (0x12C)
  // becomes 00 00 01 2C, with shifts of 24, 16, 8 and 0.
  for (std::size_t i = 0; i < kHeaderBytes; ++i) {
    frame[i] = static_cast<char>((length >> (8 * (kHeaderBytes - 1 - i))) & 0xFF);
  }
  frame.append(payload);

  // One deadline for the whole frame: a peer that takes a few bytes at a time does not earn more
  // time with each send.
  const SteadyDeadline deadline = std::chrono::steady_clock::now() + kFrameWriteTimeout;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end this
    // process. MSG_DONTWAIT makes a full socket buffer return EAGAIN, so the waiting happens in
    // poll, under the deadline.
    const ssize_t count =
        ::send(socket_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && (errno == EPIPE || errno == ECONNRESET)) return false;
    if (count < 0 && errno != EAGAIN && errno != EINTR) {
      PipeFailed(std::string("A pipe frame cannot be written: ") + std::strerror(errno));
    }
    // Reached when the buffer is full or a signal interrupted the send; sent is unchanged, so the
    // next pass resumes at the same byte.
    pollfd entry{socket_.get(), POLLOUT, 0};
    if (PollRetrying(&entry, 1, deadline) == 0) {
      PipeFailed("A pipe frame was not taken within " + std::to_string(kFrameWriteTimeout.count()) + " ms.");
    }
  }
  return true;
}

// With nothing pending it asks for the 4 header bytes. Once they hold 00 00 01 2C it asks for 300
// more, and with 104 bytes pending for 4 + 300 - 104 = 200. The length is checked as soon as the
// header is complete, before readFrame makes room for the payload.
std::size_t FrameConnection::missingBytes() const {
  if (pending_.size() < kHeaderBytes) return kHeaderBytes - pending_.size();
  std::size_t length = 0;
  for (std::size_t i = 0; i < kHeaderBytes; ++i)
    length = (length << 8) | static_cast<unsigned char>(pending_[i]);
  CheckPayloadLength(length);
  return kHeaderBytes + length - pending_.size();
}

std::optional<std::string> FrameConnection::readFrame(std::optional<SteadyDeadline> deadline) {
  for (;;) {
    const std::size_t missing = missingBytes();
    // A payload has at least one byte, so a header alone never counts as a whole frame.
    if (missing == 0 && pending_.size() > kHeaderBytes) {
      std::string payload = pending_.substr(kHeaderBytes);
      // Nothing of a following frame is lost here, because reading stops at the end of the current
      // one.
      pending_.clear();
      return payload;
    }
    // The pidfd is watched too because another process may hold a copy of the peer's socket; the
    // peer's end would then not close the stream.
    pollfd entries[2] = {{socket_.get(), POLLIN, 0}, {peerPidfd_, POLLIN, 0}};
    // Bytes already collected stay in pending_ when this raises.
    if (PollRetrying(entries, 2, deadline) == 0) PipeFailed("No pipe frame arrived before the deadline.");
    if (entries[0].revents == 0) {
      // Nothing is waiting on the socket and the peer process has ended: nothing more will come.
      if (entries[1].revents != 0) return std::nullopt;
      continue;
    }
    // Only the bytes of the current frame are taken, so an endless peer cannot grow the buffer.
    const std::size_t offset = pending_.size();
    pending_.resize(offset + missing);
    const ssize_t count = ::recv(socket_.get(), pending_.data() + offset, missing, MSG_DONTWAIT);
    // Cuts the buffer back to the bytes that really came; after an error or end of stream it has
    // its earlier size again. Left longer, the zero filling would be taken for frame data.
    pending_.resize(offset + (count > 0 ? static_cast<std::size_t>(count) : 0));
    // End of stream gives nothing even when part of a frame has already arrived.
    if (count == 0) return std::nullopt;
    if (count < 0 && errno == ECONNRESET) return std::nullopt;
    if (count < 0 && errno != EAGAIN && errno != EINTR) {
      PipeFailed(std::string("A pipe frame cannot be read: ") + std::strerror(errno));
    }
  }
}

}  // namespace glowmere::runner
