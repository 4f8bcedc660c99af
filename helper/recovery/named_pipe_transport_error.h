#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::recovery {

// The error of naming the caller's pipe, connecting to it and identifying the process that serves it:
// one English message of `named_pipe_message`.
using NamedPipeTransportError = core::MessageError<struct NamedPipeTransportErrorTag>;

// Every message of the pipe's naming, connection and peer checks, shared by the code and its tests.
namespace named_pipe_message {
inline constexpr std::string_view kInvalidNonce = "nonce must be 32-byte base64url";
inline constexpr std::string_view kCannotConnect = "helper cannot connect to caller pipe";
inline constexpr std::string_view kProtectedRunnerRequired = "one-shot session runner is required";
inline constexpr std::string_view kPortableRunnerRequired = "portable session runner is required";
inline constexpr std::string_view kLocatorNotNonceDerived = "pipe locator is not nonce-derived";
inline constexpr std::string_view kServerPidUnavailable = "pipe server PID unavailable";
inline constexpr std::string_view kCallerValidationFailed = "caller process/token validation failed";
inline constexpr std::string_view kPortableCallerValidationFailed =
    "portable caller process/token validation failed";
// Reading the user of this process's own credentials.
inline constexpr std::string_view kOwnTokenOpenFailed = "OpenProcessToken failed";
inline constexpr std::string_view kOwnTokenUserSizeFailed = "TokenUser size failed";
inline constexpr std::string_view kOwnTokenUserFailed = "TokenUser failed";
inline constexpr std::string_view kOwnSidConversionFailed = "caller SID conversion failed";
// Reading the user of the pipe server's credentials.
inline constexpr std::string_view kPeerTokenOpenFailed = "peer OpenProcessToken failed";
inline constexpr std::string_view kPeerTokenUserSizeFailed = "peer TokenUser size failed";
inline constexpr std::string_view kPeerTokenUserFailed = "peer TokenUser failed";
inline constexpr std::string_view kPeerSidConversionFailed = "peer SID conversion failed";
}  // namespace named_pipe_message

}  // namespace hoistwarden::recovery
