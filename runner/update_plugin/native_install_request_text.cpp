/*
 * Writes an install request as canonical JSON and tries it on the helper's decoder before handing
 * it out. EncodeNativeInstallRequestV1 maps the record onto nested JSON objects and checks nothing
 * itself. CheckedNativeInstallRequestText calls it, decodes the result and returns the text only
 * when that succeeds, so it is the one to use for a request that will be sent.
 */
#include "update_plugin/native_install_request_text.h"

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "core/native_install_request_v1_error.h"

namespace glowmere::runner {
namespace {

using hoistwarden::JsonObject;
using hoistwarden::JsonValue;
using hoistwarden::MakeJsonInteger;
using hoistwarden::MakeJsonObject;
using hoistwarden::MakeJsonString;
namespace core = hoistwarden::core;

// Serves both currentIdentity and desiredIdentity, so the two have the same three members. A build
// number of 0, meaning none, is written as 0 and not left out.
JsonValue Identity(const core::NativeInstallIdentityV1& identity) {
  return MakeJsonObject({{"version", MakeJsonString(identity.version)},
                         {"buildNumber", MakeJsonInteger(identity.buildNumber)},
                         {"packageIdentitySha256", MakeJsonString(identity.packageIdentitySha256)}});
}

}  // namespace

std::string EncodeNativeInstallRequestV1(const core::NativeInstallRequestV1& request) {
  const core::NativeInstallTargetV1& target = request.target;
  const core::NativeInstallStageV1& stage = request.stage;
  const core::NativeInstallSignedDescriptorV1& descriptor = request.signedDescriptor;
  const core::NativeInstallCallerV1& caller = request.caller;
  // The members are not listed in byte order: "schemaVersion" stands before "caller". Sorting is
  // left to the JSON object and the canonical writer, so the place of a member in this list does
  // not affect the text.
  JsonObject root{
      {"schemaVersion", MakeJsonInteger(request.schemaVersion)},
      {"protocolVersion", MakeJsonInteger(request.protocolVersion)},
      {"transactionId", MakeJsonString(request.transactionId)},
      {"policyId", MakeJsonString(request.policyId)},
      {"packageId", MakeJsonString(request.packageId)},
      {"strategy", MakeJsonString(request.strategy)},
      {"provider", MakeJsonString(request.provider)},
      {"target", MakeJsonObject({{"class", MakeJsonString(target.targetClass)},
                                 {"pathHint", MakeJsonString(target.pathHint)},
                                 {"targetNameHint", MakeJsonString(target.targetNameHint)},
                                 {"executableRelativePath", MakeJsonString(target.executableRelativePath)},
                                 {"identityProofSha256", MakeJsonString(target.identityProofSha256)}})},
      {"currentIdentity", Identity(request.currentIdentity)},
      {"desiredIdentity", Identity(request.desiredIdentity)},
      {"stage", MakeJsonObject({{"pathHint", MakeJsonString(stage.pathHint)},
                                {"ownershipNonce", MakeJsonString(stage.ownershipNonce)},
                                {"provenanceSha256", MakeJsonString(stage.provenanceSha256)},
                                {"artifactSha256", MakeJsonString(stage.artifactSha256)},
                                {"artifactLength", MakeJsonInteger(stage.artifactLength)}})},
      {"signedDescriptor",
       MakeJsonObject({{"canonicalSha256", MakeJsonString(descriptor.canonicalSha256)},
                       {"signatureAlgorithm", MakeJsonString(descriptor.signatureAlgorithm)},
                       {"keyId", MakeJsonString(descriptor.keyId)},
                       {"signatureBase64", MakeJsonString(descriptor.signatureBase64)}})},
      {"caller", MakeJsonObject({{"processId", MakeJsonInteger(caller.processId)},
                                 {"processStartIdentity", MakeJsonString(caller.processStartIdentity)},
                                 {"executableSha256", MakeJsonString(caller.executableSha256)},
                                 {"packageId", MakeJsonString(caller.packageId)},
                                 {"signerIdentity", MakeJsonString(caller.signerIdentity)}})},
      {"requestNonce", MakeJsonString(request.requestNonce)}};
  // Absence is shown by leaving the member out, not by null or an empty object.
  if (request.diagnosticsDestination.present) {
    JsonObject destination{{"kind", MakeJsonString(request.diagnosticsDestination.kind)}};
    // An empty stream is left out too, so the object then holds "kind" alone.
    if (!request.diagnosticsDestination.stream.empty()) {
      destination.emplace("stream", MakeJsonString(request.diagnosticsDestination.stream));
    }
    root.emplace("diagnosticsDestination", MakeJsonObject(std::move(destination)));
  }
  // `root` is moved from here, so members have to be added before this line.
  return hoistwarden::SerializeCanonicalJson(MakeJsonObject(std::move(root)));
}

std::string CheckedNativeInstallRequestText(const core::NativeInstallRequestV1& request) {
  std::string text = EncodeNativeInstallRequestV1(request);
  try {
    // The decoded record is thrown away; what counts is whether decoding raises. Checking the
    // encoded text instead of the record also covers the mapping above, such as the member names
    // and the nesting.
    core::DecodeNativeInstallRequestV1(text);
  } catch (const core::NativeInstallProtocolError& error) {
    // The decoder's own code travels with the failure beside kInvalidInstallRequest, so a caller
    // can tell one refusal from another. Only NativeInstallProtocolError and types derived from it
    // are translated; other exceptions pass through unchanged.
    throw PlatformFailure(verna_lift_error_code::kInvalidInstallRequest,
                          "The install request would be refused by the helper: " + std::string(error.what()),
                          ChannelValue(error.code()));
  }
  // Returns the very text that was decoded, not a second encoding, so what was checked is what the
  // caller gets.
  return text;
}

}  // namespace glowmere::runner
