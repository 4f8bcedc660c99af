#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::core {

// The error of the one-shot install session: one English message of `session_message`.
using NativeInstallSessionError = MessageError<struct NativeInstallSessionErrorTag>;

// Every message of the session, shared by the code and its tests.
namespace session_message {
inline constexpr std::string_view kInvalidDependencies = "invalid one-shot session dependencies";
inline constexpr std::string_view kInvalidState = "invalid one-shot session state";
inline constexpr std::string_view kAuthorizedBindingMismatch = "authorized transaction binding mismatch";
inline constexpr std::string_view kExpiryOverflow = "reservation expiry overflow";
inline constexpr std::string_view kReservationBindingMismatch = "reservation binding mismatch";
inline constexpr std::string_view kExpiredBeforeCommit = "reservation expired before commit";
inline constexpr std::string_view kMonitorUnavailable = "caller exit monitor is unavailable";
}  // namespace session_message

}  // namespace hoistwarden::core
