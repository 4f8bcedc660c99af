#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/clock.h"

namespace hoistwarden::recovery {

// The runner of a connected pipe: the connected socket, the pipe server's process id as the kernel
// recorded it, and a pidfd of that process. Both descriptors stay owned by the session and are closed
// when the runner returns or raises. Everything after the connection acts on the pidfd; the id is only
// for comparing with what the caller says of itself.
using CallerPipeRunner = std::function<void(int pipe, std::int64_t serverProcessId, int serverProcess)>;

// What a pipe session returns when it ran its runner, and when the pipe did not connect in time.
inline constexpr int kPipeSessionCompleted = 0;
inline constexpr int kPipeNotConnected = 258;

// The connection time of each mode.
inline constexpr std::chrono::milliseconds kProtectedPipeConnectTimeout{30000};
inline constexpr std::chrono::milliseconds kPortablePipeConnectTimeout{90000};

// Connects to the caller's pipe and runs `runner` on it. `pipeArgument` must equal, byte for byte, the
// name derived from `nonce`. The process that serves the pipe is identified by the kernel's record of
// the socket's peer and opened as a pidfd; the protected session accepts a server of any user whose
// user can be read, the portable session only one of the helper's own user (which must be both its
// real and effective user). Failures raise NamedPipeTransportError; a runner's failure propagates.
int RunProtectedPipeSession(std::string_view pipeArgument, std::string_view nonce,
                            std::chrono::milliseconds timeout, const CallerPipeRunner& runner,
                            const platform::Clock& clock);
int RunPortablePipeSession(std::string_view pipeArgument, std::string_view nonce,
                           std::chrono::milliseconds timeout, const CallerPipeRunner& runner,
                           const platform::Clock& clock);

}  // namespace hoistwarden::recovery
