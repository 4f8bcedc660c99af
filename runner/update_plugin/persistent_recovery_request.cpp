/*
 * Writes a recovery request as canonical JSON for the helper. The caller supplies five values,
 * while the protocol version comes from the shared constant. Nothing is validated here: an unknown
 * operation or an empty nonce is passed to the writer as given.
 */
#include "update_plugin/persistent_recovery_request.h"

#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "core/native_install_wire_records.h"

namespace glowmere::runner {

std::string EncodePersistentRecoveryRequest(const PersistentRecoveryRequest& request) {
  using hoistwarden::MakeJsonString;
  return hoistwarden::SerializeCanonicalJson(hoistwarden::MakeJsonObject({
      {"operation", MakeJsonString(std::string(request.operation))},
      {"packageId", MakeJsonString(request.packageId)},
      {"policyId", MakeJsonString(request.policyId)},
      {"protocolVersion", hoistwarden::MakeJsonInteger(hoistwarden::core::kNativeInstallProtocolVersion)},
      {"requestNonce", MakeJsonString(request.requestNonce)},
      {"transactionId", MakeJsonString(request.transactionId)},
  }));
}

}  // namespace glowmere::runner
