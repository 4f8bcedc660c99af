#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/helper_outcome_table.h"

namespace hoistwarden::entry {

// The operations an application may name in a persistent recovery request. Only the first and the
// last are served on the pipe.
namespace persistent_recovery_operation {
inline constexpr std::string_view kQueryTransaction = "queryTransaction";
inline constexpr std::string_view kRecoverPendingInstall = "recoverPendingInstall";
inline constexpr std::string_view kResolvePendingInstallAfterExit = "resolvePendingInstallAfterExit";
}  // namespace persistent_recovery_operation

// What an application sends at a later start to learn or settle the outcome of an earlier install.
struct PersistentRecoveryRequest {
  std::string operation;
  std::int64_t protocolVersion = 0;
  std::string policyId;
  std::string packageId;
  std::string transactionId;
  std::string requestNonce;
};

// Whether a first frame is a recovery request: a JSON object with an "operation" member (an install
// request has none). Text that is not JSON raises its JsonError, a value that is no object
// "Expected JSON object.".
bool IsPersistentRecoveryRequestFrame(std::string_view text);

// Reads a request, checking in this order and reporting the first rule broken: canonical JSON text,
// exactly the six members, their types, then ValidatePersistentRecoveryRequest. Raises
// NamedPipeTransportError; a JSON failure of parsing or of a typed read becomes "persistent recovery
// request is invalid".
PersistentRecoveryRequest DecodePersistentRecoveryRequest(std::string_view text);

// One of the three operations, version 1, non-empty policy and package ids, a lower-case version 4
// UUID as transaction id and a 43-character base64url nonce; else NamedPipeTransportError "invalid
// persistent recovery request".
void ValidatePersistentRecoveryRequest(const PersistentRecoveryRequest& request);

}  // namespace hoistwarden::entry
