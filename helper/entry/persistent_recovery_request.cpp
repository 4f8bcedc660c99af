/*
 * Recognizes and decodes the recovery requests an application sends as its first frame.
 * IsPersistentRecoveryRequestFrame only decides the route; DecodePersistentRecoveryRequest then
 * parses the text again and applies the strict checks. Decoding fails with NamedPipeTransportError
 * alone among standard exceptions, whereas the routing test lets JSON errors through unchanged.
 */
#include "entry/persistent_recovery_request.h"

#include <array>
#include <exception>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/text_validators.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"

namespace hoistwarden::entry {
namespace {

namespace operation = persistent_recovery_operation;
using recovery::NamedPipeTransportError;

constexpr std::string_view kOperationKey = "operation";
// The six members in canonical order.
constexpr std::array<std::string_view, 6> kRequestKeys = {kOperationKey,     "packageId",    "policyId",
                                                          "protocolVersion", "requestNonce", "transactionId"};

// Equal size plus the presence of six distinct keys proves that the sets are equal. With
// "policyId" replaced by "extra" the size is still 6, but the lookup fails.
bool HasExactlyTheRequestKeys(const JsonObject& members) {
  if (members.size() != kRequestKeys.size()) {
    return false;
  }
  for (const std::string_view key : kRequestKeys) {
    if (members.find(key) == members.end()) {
      return false;
    }
  }
  return true;
}

PersistentRecoveryRequest DecodeCheckedText(std::string_view text) {
  const JsonValue value = ParseJson(text);
  // Serializing the parsed value again and comparing it with the input allows one spelling per
  // request; the same members in another order parse well but are refused here.
  if (SerializeCanonicalJson(value) != text) {
    throw NamedPipeTransportError(core::persistent_recovery_message::kNotCanonical);
  }
  // The kind is tested first so that an array or number reports kFieldsInvalid; AsJsonObject would
  // raise a JSON error that ends as kRequestInvalid.
  if (value.kind() != JsonValueKind::kObject || !HasExactlyTheRequestKeys(AsJsonObject(value))) {
    throw NamedPipeTransportError(core::persistent_recovery_message::kFieldsInvalid);
  }
  PersistentRecoveryRequest request;
  request.operation = AsJsonString(RequireJsonMember(value, kOperationKey));
  request.protocolVersion = AsJsonInteger(RequireJsonMember(value, "protocolVersion"));
  request.policyId = AsJsonString(RequireJsonMember(value, "policyId"));
  request.packageId = AsJsonString(RequireJsonMember(value, "packageId"));
  request.transactionId = AsJsonString(RequireJsonMember(value, "transactionId"));
  request.requestNonce = AsJsonString(RequireJsonMember(value, "requestNonce"));
  ValidatePersistentRecoveryRequest(request);
  return request;
}

}  // namespace

bool IsPersistentRecoveryRequestFrame(std::string_view text) {
  const JsonValue value = ParseJson(text);
  // Only the member's presence counts, not its type. {"operation":5} is therefore routed to
  // decoding, where it fails for having one member instead of six, and does not start an install
  // session.
  return AsJsonObject(value).contains(kOperationKey);
}

PersistentRecoveryRequest DecodePersistentRecoveryRequest(std::string_view text) {
  try {
    // The specific handler has to stand before the general one, or the messages of the single
    // checks would be replaced by kRequestInvalid.
    return DecodeCheckedText(text);
  } catch (const NamedPipeTransportError&) {
    throw;
  } catch (const std::exception&) {
    throw NamedPipeTransportError(core::persistent_recovery_message::kRequestInvalid);
  }
}

void ValidatePersistentRecoveryRequest(const PersistentRecoveryRequest& request) {
  // "recoverPendingInstall" passes as a known operation although the pipe does not serve it, so
  // ServeFirstRequest can refuse it with its own message.
  const bool knownOperation = request.operation == operation::kQueryTransaction ||
                              request.operation == operation::kRecoverPendingInstall ||
                              request.operation == operation::kResolvePendingInstallAfterExit;
  if (!knownOperation || request.protocolVersion != 1 || request.policyId.empty() ||
      request.packageId.empty() || !core::IsLowercaseUuid4(request.transactionId) ||
      !core::IsBase64UrlNonce(request.requestNonce)) {
    throw NamedPipeTransportError(core::persistent_recovery_message::kValidationFailed);
  }
}

}  // namespace hoistwarden::entry
