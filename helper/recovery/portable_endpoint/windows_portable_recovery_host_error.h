/*
 * Gives the recovery host and its endpoint one exception type, one function that throws it and a
 * set of fixed texts to throw it with. The tag makes the type distinct from other uses of the same
 * error template, so a handler can catch it by itself. The thrower accepts any text: the task
 * definition code passes messages from another namespace through it.
 */
#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::recovery {

// The error of the per-user recovery host and its stable endpoint: one English message of
// portable_host_message.
using WindowsPortableRecoveryHostError = core::MessageError<struct WindowsPortableRecoveryHostErrorTag>;

// Being noreturn, the call can end a branch in a function that returns a value, and code after a
// failed check can rely on the checked condition.
[[noreturn]] inline void ThrowPortableRecoveryHostError(std::string_view message) {
  throw WindowsPortableRecoveryHostError(message);
}

// Every message of the endpoint, shared by the code and its tests.
namespace portable_host_message {
// The constants are inline, so the translation units that include this header share one definition
// of each, and a changed wording reaches the code and its tests together.
inline constexpr std::string_view kAuthorityInvalid = "portable recovery endpoint authority is invalid";
inline constexpr std::string_view kPathBindingChanged = "portable recovery endpoint path binding changed";
inline constexpr std::string_view kOverlapsMutationRoot = "portable recovery host overlaps a mutation root";
// The SID texts stay separate so that the message tells a failed conversion from a missing user
// SID, and an invalid user SID from an invalid SID in general.
inline constexpr std::string_view kSidConversionFailed = "portable recovery SID conversion failed";
inline constexpr std::string_view kTokenUnavailable = "portable recovery process token is unavailable";
inline constexpr std::string_view kUserSidUnavailable = "portable recovery user SID is unavailable";
inline constexpr std::string_view kUserSidInvalid = "portable recovery user SID is invalid";
inline constexpr std::string_view kSidInvalid = "portable recovery SID is invalid";
inline constexpr std::string_view kNotExactNonElevatedUser =
    "portable recovery host must run as the exact non-elevated user";
inline constexpr std::string_view kUtf8Invalid = "portable recovery UTF-8 value is invalid";
inline constexpr std::string_view kWideInvalid = "portable recovery wide value is invalid";
inline constexpr std::string_view kSha256Failed = "portable recovery retained helper SHA-256 failed";
inline constexpr std::string_view kFinalPathUnavailable = "portable recovery final path is unavailable";
inline constexpr std::string_view kFileExceedsLimit = "portable recovery file exceeds size limit";
inline constexpr std::string_view kFileReadFailed = "portable recovery file read failed";
inline constexpr std::string_view kPolicyHandleUnavailable = "portable recovery policy handle is unavailable";
inline constexpr std::string_view kPolicyNotPlain =
    "portable recovery policy is not a plain single-link file";
inline constexpr std::string_view kPolicyEmpty = "portable recovery policy is empty";
inline constexpr std::string_view kPolicyNotCanonical = "portable recovery policy is not canonical JSON";
inline constexpr std::string_view kPolicyCannotOpen = "portable recovery policy cannot open";
// This text and the next do not begin with "portable recovery" as the others here do, so matching
// messages by that prefix would miss them.
inline constexpr std::string_view kStablePolicyNotPortable = "stable recovery policy is not portable";
inline constexpr std::string_view kStablePolicyInvalid = "stable recovery policy is invalid";
inline constexpr std::string_view kDirectoryLeafInvalid = "portable recovery directory leaf is invalid";
inline constexpr std::string_view kFileLeafInvalid = "portable recovery file leaf is invalid";
inline constexpr std::string_view kComponentNotPlainDirectory =
    "portable recovery component is not a plain directory";
}  // namespace portable_host_message

}  // namespace hoistwarden::recovery
