/*
 * Answers a recovery request with the transaction status the script holds. The request is checked
 * first against its own form, the pipe's nonce and the policy, and a failed check throws before
 * anything is sent. A query ends with the status, whereas a resolving request goes on to wait for
 * the caller's exit. The outcome file is written last, so it appears only when the whole exchange
 * went through.
 */
#include <chrono>
#include <stdexcept>
#include <string>

#include "core/helper_outcome_table.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/native_install_wire_codec.h"
#include "core/text_validators.h"
#include "fake_helper/fake_helper_context.h"
#include "update_plugin/persistent_recovery_request.h"

namespace glowmere::runner::testing {
namespace {

namespace core = hoistwarden::core;
namespace message = hoistwarden::core::persistent_recovery_message;
using hoistwarden::AsJsonString;
using hoistwarden::JsonValue;
using hoistwarden::RequireJsonMember;

// A resolving helper waits for the caller's exit without a limit; this one gives up after ten minutes
// so that a test that went wrong leaves no process behind.
constexpr std::chrono::minutes kCallerExitPatience{10};

// Holds the two values still needed after the checks; the other four members are only compared.
struct CheckedRecoveryRequest {
  std::string operation;
  std::string transactionId;
};

// The checks of the helper's persistent recovery request: canonical text, exactly six members, the
// values' forms, and the binding to the pipe's nonce and to the policy.
CheckedRecoveryRequest CheckRecoveryRequest(const FakeHelperContext& context, const std::string& text) {
  const JsonValue request = hoistwarden::ParseJson(text);
  // Writing the parsed value again must give the same bytes, so extra spaces between members, for
  // instance, are refused although they parse.
  if (hoistwarden::SerializeCanonicalJson(request) != text) {
    throw std::runtime_error(std::string(message::kNotCanonical));
  }
  // Exactly six members are required and six different names are read below, which together leave
  // no room for an unknown member.
  if (hoistwarden::AsJsonObject(request).size() != 6)
    throw std::runtime_error(std::string(message::kFieldsInvalid));
  const JsonValue policy = hoistwarden::ParseJson(context.policyText);
  CheckedRecoveryRequest checked{AsJsonString(RequireJsonMember(request, "operation")),
                                 AsJsonString(RequireJsonMember(request, "transactionId"))};
  const bool valid = (checked.operation == recovery_operation::kQueryTransaction ||
                      checked.operation == recovery_operation::kResolvePendingInstallAfterExit) &&
                     hoistwarden::AsJsonInteger(RequireJsonMember(request, "protocolVersion")) == 1 &&
                     core::IsLowercaseUuid4(checked.transactionId) &&
                     core::IsBase64UrlNonce(AsJsonString(RequireJsonMember(request, "requestNonce")));
  if (!valid) throw std::runtime_error(std::string(message::kValidationFailed));
  // Kept apart from the form checks so that each has its own message: a malformed nonce fails
  // validation, while a well-formed nonce of another pipe fails here.
  const bool bound = AsJsonString(RequireJsonMember(request, "requestNonce")) == context.nonce &&
                     AsJsonString(RequireJsonMember(request, "policyId")) ==
                         AsJsonString(RequireJsonMember(policy, "policyId")) &&
                     AsJsonString(RequireJsonMember(request, "packageId")) ==
                         AsJsonString(RequireJsonMember(policy, "applicationPackageId"));
  if (!bound) throw std::runtime_error(std::string(message::kBindingChanged));
  return checked;
}

}  // namespace

void ServeRecoveryRequest(FakeHelperContext& context, FrameConnection& connection,
                          const std::string& request) {
  const CheckedRecoveryRequest checked = CheckRecoveryRequest(context, request);
  core::NativeInstallTransactionStatusV1 status{core::kNativeInstallProtocolVersion, checked.transactionId,
                                                context.script.state, context.script.resultCode,
                                                context.script.journalSha256};
  // Swaps the last digit for another hex digit, so the id stays well formed but no longer matches
  // the request.
  if (context.script.wrongStatusEcho)
    status.transactionId.back() = status.transactionId.back() == '0' ? '1' : '0';
  // Sent before the wait below, so the caller can read its answer while it is still running.
  if (!connection.writeFrame(core::EncodeNativeInstallTransactionStatusV1(status))) {
    throw std::runtime_error(std::string(core::one_shot_transport_message::kWriteFailed));
  }
  if (checked.operation == recovery_operation::kQueryTransaction) {
    WriteRecordFile(context.folder, fake_helper_file::kOutcome, "answered");
    return;
  }
  // A timeout throws, so "resolved" is recorded only after the caller has exited.
  WaitForCallerExit(context, std::chrono::steady_clock::now() + kCallerExitPatience);
  WriteRecordFile(context.folder, fake_helper_file::kOutcome, "resolved");
}

}  // namespace glowmere::runner::testing
