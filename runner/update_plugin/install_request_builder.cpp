/*
 * Assembles the install request from sources gathered beforehand: the arguments, the staged
 * release, the helper policy and facts about the running process. It copies and derives values but
 * checks none of them. Mismatches have to be caught earlier, as ReadStagedRelease does for the
 * manifest, or later, when CheckedNativeInstallRequestText runs the encoded request through the
 * decoder.
 */
#include "update_plugin/install_request_builder.h"

#include <filesystem>

#include "core/native_install_wire_records.h"
#include "update_plugin/runner_sha256.h"

namespace glowmere::runner {

hoistwarden::core::NativeInstallRequestV1 BuildInstallRequest(const InstallRequestSources& sources) {
  const InstallUpdateArguments& arguments = sources.arguments;
  const hoistwarden::ReleaseDescriptor& descriptor = sources.stage.descriptor;
  hoistwarden::core::NativeInstallRequestV1 request;
  request.schemaVersion = 1;
  request.protocolVersion = hoistwarden::core::kNativeInstallProtocolVersion;
  request.transactionId = arguments.transactionId;
  request.policyId = sources.policy.policyId;
  request.packageId = arguments.expectedPackageId;
  request.strategy = "directoryReplace";
  request.provider = "platformDirectory";

  const std::filesystem::path root = std::filesystem::path(sources.installRoot).lexically_normal();
  request.target.targetClass = std::string(TargetClassOf(sources.mode));
  // Sent as given; the normalised path serves only the name hint.
  request.target.pathHint = sources.installRoot;
  // A trailing slash leaves the path without a file name, so the parent is used then: "/opt/app/"
  // and "/opt/app" both give "app".
  request.target.targetNameHint = (root.has_filename() ? root : root.parent_path()).filename().string();
  request.target.executableRelativePath = sources.executableRelativePath;
  request.target.identityProofSha256 = sources.identityProofSha256;

  // The marker digest stands in the target and in the current identity; both must come from the
  // same value.
  request.currentIdentity = {sources.runningVersion, sources.runningBuildNumber, sources.identityProofSha256};
  // The helper reads build number 0 as "none".
  request.desiredIdentity = {arguments.updateVersion, arguments.updateBuildNumber.value_or(0),
                             sources.stage.manifestSha256};

  request.stage.pathHint = arguments.stagingPath;
  // The helper gets the SHA-256 of the nonce text, not the nonce itself.
  request.stage.ownershipNonce = RunnerSha256Hex(sources.stage.stageNonce);
  request.stage.provenanceSha256 = arguments.stageProvenanceSha256;
  request.stage.artifactSha256 = arguments.expectedArtifactSha256;
  request.stage.artifactLength = descriptor.artifact.length;

  // The same manifest digest as in desiredIdentity, which ties the release asked for to its
  // descriptor.
  request.signedDescriptor.canonicalSha256 = sources.stage.manifestSha256;
  // Without a signature the three fields keep their initial values.
  if (descriptor.signature) {
    request.signedDescriptor.signatureAlgorithm = descriptor.signature->algorithm;
    request.signedDescriptor.keyId = descriptor.signature->publicKeyId;
    request.signedDescriptor.signatureBase64 = descriptor.signature->value;
  }

  request.caller.processId = sources.caller.processId;
  request.caller.processStartIdentity = sources.caller.startIdentity;
  request.caller.executableSha256 = sources.caller.executableSha256;
  request.caller.packageId = arguments.expectedPackageId;
  request.caller.signerIdentity = sources.callerSignerIdentity;
  request.requestNonce = sources.pipeNonce;
  return request;
}

}  // namespace glowmere::runner
