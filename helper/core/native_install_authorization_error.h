#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::core {

// The refusal of an install request by the authorization core and by the install authorizers: one
// English message.
using NativeInstallAuthorizationError = MessageError<struct NativeInstallAuthorizationErrorTag>;

// Raises NativeInstallAuthorizationError with `message` unchanged.
[[noreturn]] inline void ThrowNativeInstallAuthorizationError(std::string_view message) {
  throw NativeInstallAuthorizationError(message);
}

// Every message the authorization core raises, shared by the code and its tests.
namespace authorization_message {
inline constexpr std::string_view kSha256Required = "authorization SHA-256 function is required";
inline constexpr std::string_view kPolicyDenied = "sealed helper policy denied request";
inline constexpr std::string_view kManifestNotCanonical = "release manifest is not canonical JSON";
inline constexpr std::string_view kNormalizationChanged =
    "release descriptor normalization changed staged bytes";
inline constexpr std::string_view kBindingMismatch = "stage, descriptor, and request binding mismatch";
inline constexpr std::string_view kSignedFieldsChanged = "signed descriptor request fields changed";
inline constexpr std::string_view kUnsupportedKeyAlgorithm = "unsupported sealed release-root algorithm";
inline constexpr std::string_view kInvalidKey = "invalid sealed release-root key";
inline constexpr std::string_view kSignatureRejected = "release descriptor signature rejected";
// Followed by the message of an error of another class raised from the manifest check on.
inline constexpr std::string_view kFailedPrefix = "native install authorization failed: ";
}  // namespace authorization_message

}  // namespace hoistwarden::core
