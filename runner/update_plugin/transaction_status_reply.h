#pragma once

#include <string>
#include <string_view>

#include "channel/channel_value.h"
#include "core/native_install_wire_records.h"

namespace glowmere::runner {

// The application's names of a transaction's state.
namespace app_transaction_state {
inline constexpr std::string_view kPrepared = "prepared";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kExpired = "expired";
inline constexpr std::string_view kRolledBack = "rolledBack";
inline constexpr std::string_view kManualActionRequired = "manualActionRequired";
}  // namespace app_transaction_state

// The application's names of a transaction's result.
namespace app_transaction_result {
inline constexpr std::string_view kSucceeded = "succeeded";
inline constexpr std::string_view kRejected = "rejected";
inline constexpr std::string_view kEndpointUnavailable = "endpointUnavailable";
inline constexpr std::string_view kAuthenticationFailed = "authenticationFailed";
inline constexpr std::string_view kInvalidResponse = "invalidResponse";
inline constexpr std::string_view kRecoveryRequired = "recoveryRequired";
}  // namespace app_transaction_result

struct AppTransactionStatus {
  std::string_view state;
  std::string_view resultCode;

  bool operator==(const AppTransactionStatus&) const = default;
};

// The helper's status as the application reads it. Two outcomes are read as final although the helper
// words them otherwise, because the application keeps its pending-install marker, and so refuses
// every later install, until it hears a final outcome:
// - an install that completed or rolled back but whose relaunch failed still completed or rolled
//   back; the relaunch failure stays in the detail;
// - "no record, nothing prepared" (manual action, helper unavailable, a journal digest of 64 zeros)
//   is an install that never began: expired, so the application frees its stage and marker.
AppTransactionStatus MapHelperTransactionStatus(
    const hoistwarden::core::NativeInstallTransactionStatusV1& status);

// The reply map of a status request: "transactionId", "state", "resultCode", "detail" (the helper's
// "<state>/<result>") and "responseDigestSha256" (the SHA-256 of the status frame as received).
ChannelValue TransactionStatusReply(const hoistwarden::core::NativeInstallTransactionStatusV1& status,
                                    std::string_view statusFrame);

}  // namespace glowmere::runner
