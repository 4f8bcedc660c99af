#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::core {

// The error of the wire messages: its message is one machine code of `wire_code` and nothing else.
using NativeInstallWireError = MessageError<struct NativeInstallWireErrorTag>;

[[noreturn]] inline void ThrowNativeInstallWireError(std::string_view code) {
  throw NativeInstallWireError(code);
}

// Every code of the wire messages, shared by the code and its tests.
namespace wire_code {
inline constexpr std::string_view kInvalidJson = "invalidJson";
inline constexpr std::string_view kNonCanonicalJson = "nonCanonicalJson";
inline constexpr std::string_view kUnknownOrMissingField = "unknownOrMissingField";
inline constexpr std::string_view kInvalidCommand = "invalidCommand";
inline constexpr std::string_view kUnsupportedProtocolVersion = "unsupportedProtocolVersion";
inline constexpr std::string_view kInvalidTransactionId = "invalidTransactionId";
inline constexpr std::string_view kUnsupportedOperation = "unsupportedOperation";
inline constexpr std::string_view kInvalidCommandBinding = "invalidCommandBinding";
inline constexpr std::string_view kInvalidReadyToken = "invalidReadyToken";
inline constexpr std::string_view kInvalidJournalSha256 = "invalidJournalSha256";
inline constexpr std::string_view kInvalidHelperEndpointIdentitySha256 =
    "invalidHelperEndpointIdentitySha256";
inline constexpr std::string_view kInvalidExpiry = "invalidExpiry";
inline constexpr std::string_view kInvalidTransactionStatus = "invalidTransactionStatus";
inline constexpr std::string_view kInconsistentTransactionStatus = "inconsistentTransactionStatus";
inline constexpr std::string_view kInvalidRecoveryResult = "invalidRecoveryResult";
inline constexpr std::string_view kInconsistentRecoveryResult = "inconsistentRecoveryResult";
}  // namespace wire_code

}  // namespace hoistwarden::core
