#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::recovery {

// The error of the one-shot pipe channel and its transfers: one English message of
// `one_shot_transport_message`.
using WindowsOneShotTransportError = core::MessageError<struct WindowsOneShotTransportErrorTag>;

// Every message of the channel, shared by the code and its tests.
namespace one_shot_transport_message {
inline constexpr std::string_view kInvalidHandles = "invalid one-shot pipe handles";
inline constexpr std::string_view kInvalidFrameLength = "invalid one-shot pipe frame length";
inline constexpr std::string_view kFrameTooLarge = "one-shot pipe frame is too large";
inline constexpr std::string_view kReadFailed = "one-shot pipe read failed";
inline constexpr std::string_view kWriteFailed = "one-shot pipe write failed";
inline constexpr std::string_view kCallerExited = "caller exited during one-shot pipe transfer";
inline constexpr std::string_view kTimedOut = "one-shot pipe transfer timed out";
inline constexpr std::string_view kInvalidProgress = "one-shot pipe transfer made invalid progress";
inline constexpr std::string_view kDeadlineExpired = "one-shot pipe deadline expired";
}  // namespace one_shot_transport_message

}  // namespace hoistwarden::recovery
