#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::trust {

// The refusal of an executable the helper was asked to trust: one English message.
using WindowsHelperTrustError = core::MessageError<struct WindowsHelperTrustErrorTag>;

// Every message of the executable trust checks, shared by the code and its tests.
namespace helper_trust_message {
inline constexpr std::string_view kCannotOpen = "cannot open fixed helper executable";
inline constexpr std::string_view kReplaced = "helper replaced during verification";
inline constexpr std::string_view kInvalidHandle = "retained helper handle is invalid";
inline constexpr std::string_view kPathMismatch = "retained helper path mismatch";
inline constexpr std::string_view kFileIdQueryFailed = "GetFileInformationByHandleEx failed";
inline constexpr std::string_view kFinalPathFailed = "final helper path failed";
inline constexpr std::string_view kSha256Failed = "helper SHA-256 failed";
inline constexpr std::string_view kUntrusted = "unsigned or untrusted helper";
inline constexpr std::string_view kDigestMismatch = "helper digest mismatch";
inline constexpr std::string_view kPortableElevation = "portable helper cannot acquire elevation authority";
inline constexpr std::string_view kInvalidPublisher = "invalid publisher UTF-8";
inline constexpr std::string_view kPublisherMismatch = "helper Authenticode publisher mismatch";
inline constexpr std::string_view kUserWritableLocation = "helper is in a user-writable location";
inline constexpr std::string_view kOutsideInstallRoots = "helper is outside sealed install roots";
}  // namespace helper_trust_message

}  // namespace hoistwarden::trust
