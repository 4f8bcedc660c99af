#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::trust {

// The refusal of a helper policy by its view or one of its loaders: one English message.
using WindowsHelperPolicyError = core::MessageError<struct WindowsHelperPolicyErrorTag>;

// Every message of the policy view, shared by the code and its tests.
namespace helper_policy_view_message {
inline constexpr std::string_view kSealedDigestMismatch =
    "sealed policy digest does not match canonical policy";
inline constexpr std::string_view kInvalidInstallRoot = "invalid UTF-8 install root";
inline constexpr std::string_view kRequiresExactPublishers =
    "Windows privileged policy requires exact publishers and helper digest";
inline constexpr std::string_view kPortableElevationRejected = "portableElevationRejected";
inline constexpr std::string_view kInstallRootsNotFixed =
    "install roots must be fixed absolute Windows paths";
}  // namespace helper_policy_view_message

}  // namespace hoistwarden::trust
