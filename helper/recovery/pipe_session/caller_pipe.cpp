/*
 * Builds the name of the caller's socket from a nonce and connects to it, trying again while the
 * caller is not ready. Connecting does not check the name, so whoever calls it compares the name
 * with the derived one first.
 */
#include "recovery/pipe_session/caller_pipe.h"

#include <algorithm>
#include <cerrno>

#include "core/text_validators.h"
#include "platform/abstract_socket.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::chrono::milliseconds kRetryPause{10};

}  // namespace

std::string DerivePipeNameFromNonce(std::string_view nonce) {
  if (!core::IsBase64UrlNonce(nonce)) {
    throw NamedPipeTransportError(core::named_pipe_message::kInvalidNonce);
  }
  return std::string(kCallerPipePrefix) + std::string(nonce);
}

platform::OwnedHandle ConnectCallerPipe(std::string_view name, std::chrono::milliseconds timeout,
                                        const platform::Clock& clock) {
  const auto start = clock.now();
  const auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
  };
  // The time is tested before each attempt, so a timeout of zero or less returns the empty handle
  // without one.
  while (elapsed() < timeout) {
    platform::OwnedHandle socket;
    const int error = platform::ConnectAbstractStreamSocket(name, socket);
    if (error == 0) {
      return socket;
    }
    if (error != ECONNREFUSED && error != EAGAIN) {
      throw NamedPipeTransportError(core::named_pipe_message::kCannotConnect);
    }
    const std::chrono::milliseconds spent = elapsed();
    if (spent >= timeout) {
      break;
    }
    // `spent` is below `timeout` here, so the pause is positive: with 25 ms allowed and 18 spent
    // it is 7 ms, not 10.
    clock.sleepFor(std::min(kRetryPause, timeout - spent));
  }
  return {};
}

}  // namespace hoistwarden::recovery
