/*
 * Translates between wire records and the canonical JSON text exchanged with the install helper. A
 * command is validated and then written; Ready and status frames go the other way, through
 * parsing, an exact key check, field copying and the codec's own validation, in that order.
 * DecodeAs wraps both decoders, so a wire or JSON error from these steps leaves as a
 * PlatformFailure with the code of that message kind.
 */
#include "update_plugin/helper_wire_messages.h"

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_value.h"
#include "core/native_install_wire_codec.h"
#include "core/native_install_wire_error.h"

namespace glowmere::runner {
namespace {

using hoistwarden::AsJsonInteger;
using hoistwarden::AsJsonString;
using hoistwarden::JsonValue;
using hoistwarden::MakeJsonInteger;
using hoistwarden::MakeJsonString;
using hoistwarden::RequireJsonMember;
namespace core = hoistwarden::core;

// Runs a decoder and turns the wire and JSON errors it raises into the plugin's error `code`.
template <typename Decode>
auto DecodeAs(std::string_view code, std::string_view what, Decode decode) {
  try {
    // The return type is deduced from the decoder, so the same wrapper returns a Ready or a status
    // record.
    return decode();
  } catch (const core::NativeInstallWireError& error) {
    throw PlatformFailure(code, std::string(what) + " is not valid: " + error.what());
  } catch (const hoistwarden::JsonError& error) {
    throw PlatformFailure(code, std::string(what) + " is not valid: " + error.what());
  }
}

// Meant to be called inside a DecodeAs decoder, which translates the JSON errors raised for a
// missing key or a value of the wrong type.
std::string Text(const JsonValue& object, std::string_view key) {
  return AsJsonString(RequireJsonMember(object, key));
}

std::int64_t Integer(const JsonValue& object, std::string_view key) {
  return AsJsonInteger(RequireJsonMember(object, key));
}

}  // namespace

std::string EncodeNativeInstallCommandV1(const core::NativeInstallCommandV1& command) {
  // Runs outside DecodeAs, so an error it raises reaches the caller untranslated, before any text
  // is made.
  core::ValidateNativeInstallCommandV1(command);
  return hoistwarden::SerializeCanonicalJson(hoistwarden::MakeJsonObject({
      {"helperEndpointIdentitySha256", MakeJsonString(command.helperEndpointIdentitySha256)},
      {"journalSha256", MakeJsonString(command.journalSha256)},
      {"operation", MakeJsonString(command.operation)},
      {"protocolVersion", MakeJsonInteger(command.protocolVersion)},
      {"readyToken", MakeJsonString(command.readyToken)},
      {"transactionId", MakeJsonString(command.transactionId)},
  }));
}

core::NativeInstallReadyV1 DecodeNativeInstallReadyV1(std::string_view text) {
  return DecodeAs(verna_lift_error_code::kHelperRejected, "The install helper's Ready", [&] {
    const JsonValue object = core::ParseCanonicalWireObject(text);
    // Extra keys are refused as well as missing ones, so the reads below find what they ask for
    // and nothing in the frame is dropped unnoticed.
    core::RequireExactWireKeys(object, {"expiresAtUnixMilliseconds", "helperEndpointIdentitySha256",
                                        "journalSha256", "protocolVersion", "readyToken", "transactionId"});
    core::NativeInstallReadyV1 ready;
    ready.protocolVersion = Integer(object, "protocolVersion");
    ready.transactionId = Text(object, "transactionId");
    ready.readyToken = Text(object, "readyToken");
    ready.journalSha256 = Text(object, "journalSha256");
    ready.helperEndpointIdentitySha256 = Text(object, "helperEndpointIdentitySha256");
    ready.expiresAtUnixMilliseconds = Integer(object, "expiresAtUnixMilliseconds");
    // Needs the filled record and so comes last; until here the fields are only known to have the
    // right JSON type.
    core::ValidateNativeInstallReadyV1(ready);
    return ready;
  });
}

core::NativeInstallTransactionStatusV1 DecodeNativeInstallTransactionStatusV1(std::string_view text) {
  return DecodeAs(verna_lift_error_code::kInvalidHelperStatus, "The install helper's status", [&] {
    const JsonValue object = core::ParseCanonicalWireObject(text);
    core::RequireExactWireKeys(object,
                               {"journalSha256", "protocolVersion", "resultCode", "state", "transactionId"});
    core::NativeInstallTransactionStatusV1 status;
    status.protocolVersion = Integer(object, "protocolVersion");
    status.transactionId = Text(object, "transactionId");
    status.state = Text(object, "state");
    status.resultCode = Text(object, "resultCode");
    status.journalSha256 = Text(object, "journalSha256");
    // A status that fails here is reported as kInvalidHelperStatus, which keeps it apart from a
    // bad Ready, reported as kHelperRejected.
    core::ValidateNativeInstallTransactionStatusV1(status);
    return status;
  });
}

}  // namespace glowmere::runner
