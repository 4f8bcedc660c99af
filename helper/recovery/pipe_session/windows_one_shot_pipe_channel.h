#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/native_install_session_interfaces.h"
#include "platform/clock.h"
#include "platform/socket_transfer.h"

namespace hoistwarden::recovery {

// Bounds of a frame's payload, in bytes.
inline constexpr std::size_t kMinimumOneShotFrameBytes = 1;
inline constexpr std::size_t kMaximumOneShotFrameBytes = 1048576;
// A frame is written within this time of the write's start, whatever the channel's default deadline.
inline constexpr std::chrono::milliseconds kOneShotWriteTimeout{30000};

// Raises WindowsOneShotTransportError "invalid one-shot pipe frame length" for a payload length outside
// kMinimumOneShotFrameBytes..kMaximumOneShotFrameBytes.
void CheckOneShotFrameLength(std::uint64_t length);

// Frames over the connected caller pipe: a 4-byte big-endian payload length, then the payload. Every
// transfer races the caller's exit (its pidfd) and a deadline, so a vanished or stalled caller never
// leaves the helper waiting. Neither descriptor is owned: the pipe session owns both. Failures raise
// WindowsOneShotTransportError; after one the pipe is at an undefined position.
class WindowsOneShotPipeChannel final : public core::NativeInstallWireChannelV1 {
 public:
  // `pipe` and `callerProcess` (a pidfd) must be open descriptors, else "invalid one-shot pipe handles".
  // Deadlines are Unix milliseconds of `clock`.
  WindowsOneShotPipeChannel(int pipe, int callerProcess, std::int64_t defaultDeadline,
                            const platform::Clock& clock);

  std::string readFrame() override;
  std::string readFrame(std::int64_t deadlineUnixMilliseconds) override;
  void writeFrame(std::string_view payload) override;

 private:
  void transfer(platform::SocketDirection direction, std::span<iovec> buffers, std::int64_t deadline);

  int pipe_;
  int callerProcess_;
  std::int64_t defaultDeadline_;
  const platform::Clock& clock_;
};

}  // namespace hoistwarden::recovery
