/*
 * Sends and receives length-prefixed frames on a connected socket. Reading takes the header,
 * checks the length it announces and only then allocates and fills the payload; writing checks the
 * length first and sends header and payload together. Both directions go through one transfer
 * method, which returns only on completion and turns every other status into an exception. The
 * channel keeps no state between frames, so calls must follow the order of frames on the wire.
 */
#include "recovery/pipe_session/windows_one_shot_pipe_channel.h"

#include <array>

#include "recovery/pipe_session/windows_one_shot_transport_error.h"

namespace hoistwarden::recovery {
namespace {

using platform::SocketDirection;
using platform::SocketTransferStatus;

constexpr std::size_t kHeaderBytes = 4;
// The largest length that four header bytes can carry.
constexpr std::uint64_t kLargestFrameLengthField = 0xFFFFFFFF;

}  // namespace

void CheckOneShotFrameLength(std::uint64_t length) {
  if (length < kMinimumOneShotFrameBytes || length > kMaximumOneShotFrameBytes) {
    throw WindowsOneShotTransportError(core::one_shot_transport_message::kInvalidFrameLength);
  }
}

WindowsOneShotPipeChannel::WindowsOneShotPipeChannel(int pipe, int callerProcess,
                                                     std::int64_t defaultDeadline,
                                                     const platform::Clock& clock)
    : pipe_(pipe), callerProcess_(callerProcess), defaultDeadline_(defaultDeadline), clock_(clock) {
  // Catches only negative descriptors; one that is merely closed shows up at the first transfer.
  if (pipe_ < 0 || callerProcess_ < 0) {
    throw WindowsOneShotTransportError(core::one_shot_transport_message::kInvalidHandles);
  }
}

std::string WindowsOneShotPipeChannel::readFrame() {
  return readFrame(defaultDeadline_);
}

// Header and payload share one absolute deadline, so a header that arrives slowly leaves less time
// for the payload.
std::string WindowsOneShotPipeChannel::readFrame(std::int64_t deadlineUnixMilliseconds) {
  std::array<unsigned char, kHeaderBytes> header{};
  iovec headerBuffer{header.data(), header.size()};
  transfer(SocketDirection::receive, {&headerBuffer, 1}, deadlineUnixMilliseconds);
  std::uint64_t length = 0;
  for (const unsigned char byte : header) {
    // The first byte ends up highest: 00 00 01 02 gives 1 * 256 + 2 = 258.
    length = length << 8 | byte;
  }
  // Checked before the payload is sized or read: the announced length is the caller's word.
  CheckOneShotFrameLength(length);
  // The check above bounds this allocation to 1048576 bytes and rules out an empty buffer.
  std::string payload(length, '\0');
  iovec payloadBuffer{payload.data(), payload.size()};
  transfer(SocketDirection::receive, {&payloadBuffer, 1}, deadlineUnixMilliseconds);
  return payload;
}

void WindowsOneShotPipeChannel::writeFrame(std::string_view payload) {
  // A size that does not fit the header field gets its own message. A payload of 2 MiB fits the
  // field but fails the narrower check below, as does an empty one.
  if (payload.size() > kLargestFrameLengthField) {
    throw WindowsOneShotTransportError(core::one_shot_transport_message::kFrameTooLarge);
  }
  CheckOneShotFrameLength(payload.size());
  std::array<unsigned char, kHeaderBytes> header{};
  for (std::size_t index = 0; index < kHeaderBytes; ++index) {
    // For 258 bytes the shifts are 24, 16, 8 and 0, which gives 00 00 01 02, the form readFrame
    // decodes.
    header[index] = static_cast<unsigned char>(payload.size() >> (8 * (kHeaderBytes - 1 - index)) & 0xFF);
  }
  // One request of header and payload; sending only reads the payload.
  std::array<iovec, 2> frame{
      {{header.data(), header.size()}, {const_cast<char*>(payload.data()), payload.size()}}};
  // Taken anew for each frame: a write that starts at clock value 1000 must end by 31000.
  const std::int64_t deadline = clock_.unixMilliseconds() + kOneShotWriteTimeout.count();
  transfer(SocketDirection::send, frame, deadline);
}

void WindowsOneShotPipeChannel::transfer(SocketDirection direction, std::span<iovec> buffers,
                                         std::int64_t deadline) {
  const platform::SocketTransferResult result =
      platform::TransferOnSocket(pipe_, callerProcess_, direction, buffers, deadline, clock_);
  const bool reading = direction == SocketDirection::receive;
  switch (result.status) {
    case SocketTransferStatus::complete:
      return;
    case SocketTransferStatus::deadlineExpired:
      throw WindowsOneShotTransportError(core::one_shot_transport_message::kDeadlineExpired);
    case SocketTransferStatus::timedOut:
      throw WindowsOneShotTransportError(core::one_shot_transport_message::kTimedOut);
    case SocketTransferStatus::peerExited:
      throw WindowsOneShotTransportError(core::one_shot_transport_message::kCallerExited);
    // The peer closing its end before the buffers are done is reported as invalid progress, apart
    // from the exit of its process.
    case SocketTransferStatus::peerClosed:
      throw WindowsOneShotTransportError(core::one_shot_transport_message::kInvalidProgress);
    case SocketTransferStatus::failed:
      throw WindowsOneShotTransportError(reading ? core::one_shot_transport_message::kReadFailed
                                                 : core::one_shot_transport_message::kWriteFailed);
  }
  // Reached only for a status outside the cases above. Without this throw, readFrame would hand
  // back a buffer that may not have been filled.
  throw WindowsOneShotTransportError(reading ? core::one_shot_transport_message::kReadFailed
                                             : core::one_shot_transport_message::kWriteFailed);
}

}  // namespace hoistwarden::recovery
