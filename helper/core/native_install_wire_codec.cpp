/*
 * Turns the text of wire frames into checked records and checked records back into text. An
 * incoming command passes three stages in order: its text must parse and equal its own canonical
 * form, its keys must be exactly the expected ones, and its values must pass validation. Outgoing
 * messages are validated first and then written by the same serializer that the parser compares
 * with. The functions keep no state between calls, and a refusal leaves as an exception carrying
 * one wire code.
 */
#include "core/native_install_wire_codec.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/lowercase_uuid_text.h"
#include "core/native_install_wire_error.h"
#include "core/text_validators.h"

namespace hoistwarden::core {
namespace {

// The six keys from here to the transaction id make up a command. The encoders reuse these
// constants, so a changed spelling alters incoming and outgoing messages together.
constexpr std::string_view kHelperEndpointIdentitySha256Key = "helperEndpointIdentitySha256";
constexpr std::string_view kJournalSha256Key = "journalSha256";
constexpr std::string_view kOperationKey = "operation";
constexpr std::string_view kProtocolVersionKey = "protocolVersion";
constexpr std::string_view kReadyTokenKey = "readyToken";
constexpr std::string_view kTransactionIdKey = "transactionId";
// This key and the three after it appear only in messages the helper writes; a command that
// carries one of them is refused.
constexpr std::string_view kExpiresAtKey = "expiresAtUnixMilliseconds";
constexpr std::string_view kStateKey = "state";
constexpr std::string_view kResultCodeKey = "resultCode";
constexpr std::string_view kVerifiedOutcomeKey = "verifiedOutcome";

// Copies the characters, so the JSON value does not depend on the record the view points into.
JsonValue Text(std::string_view text) {
  return MakeJsonString(std::string(text));
}

// Only reads and converts: the caller has checked the key set before and validates the values
// afterwards. A member of the wrong JSON type makes the accessor throw, which the decoder turns
// into "invalidCommand".
NativeInstallCommandV1 ReadCommandMembers(const JsonValue& object) {
  NativeInstallCommandV1 command;
  command.operation = AsJsonString(RequireJsonMember(object, kOperationKey));
  command.protocolVersion = AsJsonInteger(RequireJsonMember(object, kProtocolVersionKey));
  command.transactionId = AsJsonString(RequireJsonMember(object, kTransactionIdKey));
  command.readyToken = AsJsonString(RequireJsonMember(object, kReadyTokenKey));
  command.journalSha256 = AsJsonString(RequireJsonMember(object, kJournalSha256Key));
  command.helperEndpointIdentitySha256 =
      AsJsonString(RequireJsonMember(object, kHelperEndpointIdentitySha256Key));
  return command;
}

}  // namespace

JsonValue ParseCanonicalWireObject(std::string_view text) {
  JsonValue value;
  try {
    value = ParseJson(text);
  } catch (const NativeInstallWireError&) {
    // This handler stands before the general one so that an error that already has a wire code
    // keeps it.
    throw;
  } catch (const std::exception&) {
    ThrowNativeInstallWireError(wire_code::kInvalidJson);
  }
  // Comparing with the serializer's own output leaves one accepted spelling per value: the same
  // object with and without a space after a colon cannot match both times. The check precedes the
  // test for an object, so a non-canonical array reports "nonCanonicalJson" and a canonical one
  // "invalidJson".
  if (SerializeCanonicalJson(value) != text) ThrowNativeInstallWireError(wire_code::kNonCanonicalJson);
  if (value.kind() != JsonValueKind::kObject) ThrowNativeInstallWireError(wire_code::kInvalidJson);
  return value;
}

void RequireExactWireKeys(const JsonValue& object, std::initializer_list<std::string_view> keys) {
  const JsonObject& members = AsJsonObject(object);
  // Counts the different keys in the list, so a key listed twice does not raise the expected size.
  // For the list a, b, a the count is 2: an object with a and b passes, one with a, b and c has 3
  // members and is refused.
  JsonObject::size_type distinct = 0;
  for (auto key = keys.begin(); key != keys.end(); ++key) {
    if (members.find(*key) == members.end()) ThrowNativeInstallWireError(wire_code::kUnknownOrMissingField);
    // The search covers only the entries before this one; reaching the current position means the
    // key has not occurred yet.
    if (std::find(keys.begin(), key, *key) == key) ++distinct;
  }
  // Every listed key is known to be present here, so a different size can only mean extra members.
  if (members.size() != distinct) ThrowNativeInstallWireError(wire_code::kUnknownOrMissingField);
}

void ValidateProtocolVersionAndTransactionId(std::int64_t protocolVersion, std::string_view transactionId) {
  // The version is tested before the id, so a message of another version reports that even when
  // its id is malformed too.
  if (protocolVersion != kNativeInstallProtocolVersion) {
    ThrowNativeInstallWireError(wire_code::kUnsupportedProtocolVersion);
  }
  if (!IsLowercaseUuidText(transactionId)) ThrowNativeInstallWireError(wire_code::kInvalidTransactionId);
}

// Checks form only. Whether token, digests and transaction belong to the current reservation is
// not compared here.
void ValidateNativeInstallCommandV1(const NativeInstallCommandV1& command) {
  ValidateProtocolVersionAndTransactionId(command.protocolVersion, command.transactionId);
  if (command.operation != wire_operation::kCommitAfterExit &&
      command.operation != wire_operation::kCancelReservation) {
    ThrowNativeInstallWireError(wire_code::kUnsupportedOperation);
  }
  // The three binding values share one code, so the error does not tell which of them was
  // malformed.
  if (!IsBase64UrlNonce(command.readyToken) || !IsLowerHexSha256(command.journalSha256) ||
      !IsLowerHexSha256(command.helperEndpointIdentitySha256)) {
    ThrowNativeInstallWireError(wire_code::kInvalidCommandBinding);
  }
}

void ValidateNativeInstallReadyV1(const NativeInstallReadyV1& ready) {
  ValidateProtocolVersionAndTransactionId(ready.protocolVersion, ready.transactionId);
  if (!IsBase64UrlNonce(ready.readyToken)) ThrowNativeInstallWireError(wire_code::kInvalidReadyToken);
  if (!IsLowerHexSha256(ready.journalSha256)) ThrowNativeInstallWireError(wire_code::kInvalidJournalSha256);
  if (!IsLowerHexSha256(ready.helperEndpointIdentitySha256)) {
    ThrowNativeInstallWireError(wire_code::kInvalidHelperEndpointIdentitySha256);
  }
  // Zero passes, and the value is not compared with the clock; only a negative time is refused.
  if (ready.expiresAtUnixMilliseconds < 0) ThrowNativeInstallWireError(wire_code::kInvalidExpiry);
}

void ValidateNativeInstallTransactionStatusV1(const NativeInstallTransactionStatusV1& status) {
  ValidateProtocolVersionAndTransactionId(status.protocolVersion, status.transactionId);
  // Membership is settled first, so the consistency rule below deals with known words only.
  if (!IsNativeInstallWireTransactionState(status.state) || !IsNativeInstallResultCode(status.resultCode) ||
      !IsLowerHexSha256(status.journalSha256)) {
    ThrowNativeInstallWireError(wire_code::kInvalidTransactionStatus);
  }
  // One way only: a completed or rolled-back state may still carry another result code.
  if ((status.resultCode == wire_result_code::kCompleted &&
       status.state != wire_transaction_state::kCompleted) ||
      (status.resultCode == wire_result_code::kRolledBack &&
       status.state != wire_transaction_state::kRolledBack)) {
    ThrowNativeInstallWireError(wire_code::kInconsistentTransactionStatus);
  }
}

void ValidateNativeInstallRecoveryResultV1(const NativeInstallRecoveryResultV1& result) {
  ValidateProtocolVersionAndTransactionId(result.protocolVersion, result.transactionId);
  if (!IsNativeInstallResultCode(result.resultCode) || !IsVerifiedOutcome(result.verifiedOutcome) ||
      !IsLowerHexSha256(result.journalSha256)) {
    ThrowNativeInstallWireError(wire_code::kInvalidRecoveryResult);
  }
  // Also one way only: "completed" with "oldTarget" or "none" is refused, while a code such as
  // "transactionBusy" may go with any of the three outcomes.
  if ((result.resultCode == wire_result_code::kCompleted &&
       result.verifiedOutcome != verified_outcome::kNewTarget) ||
      (result.resultCode == wire_result_code::kRolledBack &&
       result.verifiedOutcome != verified_outcome::kOldTarget)) {
    ThrowNativeInstallWireError(wire_code::kInconsistentRecoveryResult);
  }
}

NativeInstallCommandV1 DecodeNativeInstallCommandV1(std::string_view text) {
  // Stays outside the try block, since this call already reports its failures as wire codes.
  const JsonValue object = ParseCanonicalWireObject(text);
  try {
    // Runs before the members are read, so an absent member is reported as "unknownOrMissingField"
    // and not as "invalidCommand".
    RequireExactWireKeys(object, {kHelperEndpointIdentitySha256Key, kJournalSha256Key, kOperationKey,
                                  kProtocolVersionKey, kReadyTokenKey, kTransactionIdKey});
    NativeInstallCommandV1 command = ReadCommandMembers(object);
    ValidateNativeInstallCommandV1(command);
    return command;
  } catch (const NativeInstallWireError&) {
    throw;
  } catch (const std::exception&) {
    // Reached by failures without a wire code, for example a protocol version sent as a string.
    ThrowNativeInstallWireError(wire_code::kInvalidCommand);
  }
}

// The runner sends this message twice after a commit command: once as the offer and once as the
// acknowledgement.
std::string EncodeNativeInstallReadyV1(const NativeInstallReadyV1& ready) {
  ValidateNativeInstallReadyV1(ready);
  JsonObject members;
  members.emplace(kProtocolVersionKey, MakeJsonInteger(ready.protocolVersion));
  members.emplace(kTransactionIdKey, Text(ready.transactionId));
  members.emplace(kReadyTokenKey, Text(ready.readyToken));
  members.emplace(kJournalSha256Key, Text(ready.journalSha256));
  members.emplace(kHelperEndpointIdentitySha256Key, Text(ready.helperEndpointIdentitySha256));
  members.emplace(kExpiresAtKey, MakeJsonInteger(ready.expiresAtUnixMilliseconds));
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

std::string EncodeNativeInstallTransactionStatusV1(const NativeInstallTransactionStatusV1& status) {
  ValidateNativeInstallTransactionStatusV1(status);
  JsonObject members;
  members.emplace(kProtocolVersionKey, MakeJsonInteger(status.protocolVersion));
  members.emplace(kTransactionIdKey, Text(status.transactionId));
  members.emplace(kStateKey, Text(status.state));
  members.emplace(kResultCodeKey, Text(status.resultCode));
  members.emplace(kJournalSha256Key, Text(status.journalSha256));
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

// The result code and the outcome are checked against each other before any text exists, so a
// contradictory result throws instead of being sent.
std::string EncodeNativeInstallRecoveryResultV1(const NativeInstallRecoveryResultV1& result) {
  ValidateNativeInstallRecoveryResultV1(result);
  JsonObject members;
  members.emplace(kProtocolVersionKey, MakeJsonInteger(result.protocolVersion));
  members.emplace(kTransactionIdKey, Text(result.transactionId));
  members.emplace(kResultCodeKey, Text(result.resultCode));
  members.emplace(kVerifiedOutcomeKey, Text(result.verifiedOutcome));
  members.emplace(kJournalSha256Key, Text(result.journalSha256));
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

}  // namespace hoistwarden::core
