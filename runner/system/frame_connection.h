#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owned_handle.h"

namespace glowmere::runner {

// Bounds of one frame's payload, in bytes.
inline constexpr std::size_t kMinFramePayloadBytes = 1;
inline constexpr std::size_t kMaxFramePayloadBytes = 1048576;
// A frame the peer does not take within this time is a failed pipe.
inline constexpr std::chrono::milliseconds kFrameWriteTimeout{30000};

using SteadyDeadline = std::chrono::steady_clock::time_point;

// A connected stream socket that carries frames: the payload length as 4 bytes, most significant
// first, then the payload. The process at the other end is watched through its pidfd.
class FrameConnection {
 public:
  // `peerPidfd` stays owned by the caller and must outlive the connection.
  FrameConnection(hoistwarden::platform::OwnedHandle socket, int peerPidfd)
      : socket_(std::move(socket)), peerPidfd_(peerPidfd) {}

  // Writes one frame within kFrameWriteTimeout. False when the peer has closed its end; a payload out
  // of bounds, a timeout or another failure raises a PlatformFailure "pipeFailed".
  bool writeFrame(std::string_view payload);

  // The next whole frame. Waits until it has arrived, or until the peer closed its end or its process
  // ended: then nothing (what it wrote before ending is still read). A frame length out of bounds
  // raises "pipeFailed" before its payload is read; so does the deadline, when one is given and passes.
  std::optional<std::string> readFrame(std::optional<SteadyDeadline> deadline = std::nullopt);

  int socket() const noexcept { return socket_.get(); }

 private:
  // Bytes still missing from the frame being read.
  std::size_t missingBytes() const;

  hoistwarden::platform::OwnedHandle socket_;
  int peerPidfd_;
  std::string pending_;
};

}  // namespace glowmere::runner
