#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/owned_handle.h"

namespace hoistwarden::recovery {

// The caller of an install binds an AF_UNIX stream socket in the abstract namespace under the name
// "verna-lift-" + nonce, starts the helper with that name and nonce, and serves it; the helper connects
// as the client.

inline constexpr std::string_view kCallerPipePrefix = "verna-lift-";

// "verna-lift-" + `nonce`. The nonce must be 43 base64url characters (A-Z, a-z, 0-9, "-", "_"), else
// NamedPipeTransportError "nonce must be 32-byte base64url".
std::string DerivePipeNameFromNonce(std::string_view nonce);

// Connects to the pipe `name` within `timeout`, measured on the clock's monotonic tick. Nobody
// listening yet (ECONNREFUSED) and a full queue (EAGAIN, the pipe is busy) are tried again after the
// smaller of 10 ms and the time left; any other failure raises NamedPipeTransportError "helper cannot
// connect to caller pipe". An empty handle when the time ran out.
platform::OwnedHandle ConnectCallerPipe(std::string_view name, std::chrono::milliseconds timeout,
                                        const platform::Clock& clock);

}  // namespace hoistwarden::recovery
