#pragma once

#include <string>
#include <string_view>

namespace glowmere::runner {

// Operations of the persistent recovery request the application may send.
namespace recovery_operation {
// Asks for a transaction's status; the helper answers and ends.
inline constexpr std::string_view kQueryTransaction = "queryTransaction";
// Asks for the status, then for the transaction to be resolved once the application has exited.
inline constexpr std::string_view kResolvePendingInstallAfterExit = "resolvePendingInstallAfterExit";
}  // namespace recovery_operation

struct PersistentRecoveryRequest {
  std::string_view operation;
  std::string policyId;
  std::string packageId;
  std::string transactionId;
  std::string requestNonce;
};

// The canonical text of the first frame: the six members in byte order, protocol version 1.
std::string EncodePersistentRecoveryRequest(const PersistentRecoveryRequest& request);

}  // namespace glowmere::runner
