#pragma once

#include <string>
#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::core {

// The error of the install request decoder. Its machine code is both the message and `code()`.
using NativeInstallProtocolError = MachineCodeError<struct NativeInstallProtocolErrorTag>;

// Every code of the install request, shared by the code and its tests. Those ending in ':' are
// followed by a dotted field path, or for "duplicateKey:" by the repeated key alone.
namespace protocol_code {
inline constexpr std::string_view kInvalidJson = "invalidJson";
inline constexpr std::string_view kDuplicateKeyPrefix = "duplicateKey:";
inline constexpr std::string_view kNonCanonicalJson = "nonCanonicalJson";
inline constexpr std::string_view kMissingFieldPrefix = "missingField:";
inline constexpr std::string_view kUnknownFieldPrefix = "unknownField:";
inline constexpr std::string_view kInvalidTypePrefix = "invalidType:";
inline constexpr std::string_view kInvalidIntegerPrefix = "invalidInteger:";
inline constexpr std::string_view kInvalidStringPrefix = "invalidString:";
inline constexpr std::string_view kInvalidSha256Prefix = "invalidSha256:";
// The path that "invalidType:" names when the top value is no object.
inline constexpr std::string_view kRequestPath = "request";
inline constexpr std::string_view kUnsupportedSchemaVersion = "unsupportedSchemaVersion";
inline constexpr std::string_view kUnsupportedProtocolVersion = "unsupportedProtocolVersion";
inline constexpr std::string_view kInvalidTransactionId = "invalidTransactionId";
inline constexpr std::string_view kInvalidPolicyId = "invalidPolicyId";
inline constexpr std::string_view kInvalidPackageId = "invalidPackageId";
inline constexpr std::string_view kUnknownStrategy = "unknownStrategy";
inline constexpr std::string_view kUnknownProvider = "unknownProvider";
inline constexpr std::string_view kStrategyProviderMismatch = "strategyProviderMismatch";
inline constexpr std::string_view kUnknownTargetClass = "unknownTargetClass";
inline constexpr std::string_view kStrategyTargetMismatch = "strategyTargetMismatch";
inline constexpr std::string_view kInvalidTargetNameHint = "invalidTargetNameHint";
inline constexpr std::string_view kInvalidExecutableRelativePath = "invalidExecutableRelativePath";
inline constexpr std::string_view kInvalidStageOwnershipNonce = "invalidStageOwnershipNonce";
inline constexpr std::string_view kUnsupportedDescriptorSignatureAlgorithm =
    "unsupportedDescriptorSignatureAlgorithm";
inline constexpr std::string_view kInvalidDescriptorKeyId = "invalidDescriptorKeyId";
inline constexpr std::string_view kInvalidDescriptorSignature = "invalidDescriptorSignature";
inline constexpr std::string_view kInvalidCallerPackageId = "invalidCallerPackageId";
inline constexpr std::string_view kCallerPackageIdMismatch = "callerPackageIdMismatch";
inline constexpr std::string_view kInvalidRequestNonce = "invalidRequestNonce";
inline constexpr std::string_view kInvalidDiagnosticsDestination = "invalidDiagnosticsDestination";
}  // namespace protocol_code

[[noreturn]] inline void ThrowNativeInstallProtocolError(std::string_view code) {
  throw NativeInstallProtocolError(std::string(code));
}

// Throws the code `prefix` followed by `path`.
[[noreturn]] inline void ThrowNativeInstallProtocolError(std::string_view prefix, std::string_view path) {
  throw NativeInstallProtocolError(std::string(prefix).append(path));
}

}  // namespace hoistwarden::core
