/*
 * Decides whether a caller's native install request may proceed and, if so, turns the staged
 * update into a prepared transaction. The request passes through a fixed chain: policy and kind,
 * paths, caller and target authority, stage provenance, and then the release descriptor obtained
 * from the staged manifest. The kind read from the request picks one of two endings, an Inno
 * installer handoff or a directory replacement, and the descriptor's artifact must agree with it.
 * Both endings restage the payload under the target's parent directory and move the result into
 * the transaction they return. A refusal at any step leaves by exception, so a returned
 * transaction has been through the whole chain.
 */
#include "recovery/windows_native_install_authorizer.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "core/native_install_authorization_error.h"
#include "core/sha256_hasher.h"
#include "core/stage_inventory.h"
#include "platform/access_check.h"
#include "platform/process_credentials.h"
#include "recovery/restage_leftover_cleanup.h"
#include "recovery/windows_directory_prepared_transaction.h"
#include "recovery/windows_inno_prepared_transaction.h"
#include "sha256/sha256_stream.h"
#include "transactions/archive_restage.h"
#include "transactions/pinned_directory.h"
#include "transactions/restage_zip_rules.h"
#include "trust/install_request_checks.h"
#include "trust/protected_inno_expectation.h"
#include "trust/protected_inno_restage.h"

namespace hoistwarden::recovery {
namespace {

using core::ThrowNativeInstallAuthorizationError;

constexpr std::size_t kStagingPathValidationRow = 3;
constexpr auto kSha256Messages =
    core::Sha256FailureMessages::Uniform(trust::install_request_message::kSha256Failed);

// Hashes a staged file as it is read: the reader passes its chunks to the lambda, so the file need
// not be held in memory here. Start, update and finish are each checked, because a digest from a
// stream that failed midway must not be compared with a signed one.
core::Sha256Digest AuthorizerStageSha256(const core::StageBytes& bytes) {
  using Error = core::NativeInstallAuthorizationError;
  shared::Sha256Stream stream;
  core::RaiseIfSha256Failed<Error>(stream.start(), kSha256Messages);
  bytes([&stream](std::string_view chunk) {
    core::RaiseIfSha256Failed<Error>(stream.update(chunk), kSha256Messages);
  });
  core::Sha256Digest digest;
  core::RaiseIfSha256Failed<Error>(stream.finish(digest), kSha256Messages);
  return digest;
}

std::string AuthorizerSha256Hex(std::string_view bytes) {
  return core::Sha256Hex<core::NativeInstallAuthorizationError>(bytes, kSha256Messages);
}

// Expects an absolute path without a trailing slash, as the resolved target is meant to be.
// "/opt/app" gives "/opt"; for "/app" the slash is at 0, where substr would return an empty
// string, so the root is returned instead.
std::string AuthorizerParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Adds a separator unless the directory already ends in one: "/opt" and "x" give "/opt/x", while
// "/" and "x" give "/x" and not "//x".
std::string JoinBelow(const std::string& directory, std::string_view name) {
  return directory + (directory.ends_with('/') ? "" : "/") + std::string(name);
}

// The restage removes the application's stage only where root and the caller alone control it.
platform::CredentialSnapshot CallerCredentials(int caller) {
  platform::CredentialSnapshot credentials;
  // A failed lookup raises std::runtime_error, unlike the policy and path refusals, which go
  // through ThrowNativeInstallAuthorizationError.
  if (platform::CredentialsOfProcess(caller, credentials) != 0) {
    throw std::runtime_error(std::string(trust::install_request_message::kCallerIdUnavailable));
  }
  return credentials;
}

}  // namespace

// Maps strategy and provider to a transaction kind, after the policy has accepted the request's
// protocol version, target class, strategy and provider together. A portable policy is refused
// outright, whatever it would authorize.
ProtectedTransactionKind RequireProtectedTransactionKind(const core::NativeInstallRequestV1& request,
                                                         const trust::WindowsHelperPolicy& policy) {
  if (policy.portable() || request.target.targetClass != "applicationDirectory" ||
      !policy.authorizes(request.protocolVersion, request.target.targetClass, request.strategy,
                         request.provider)) {
    ThrowNativeInstallAuthorizationError(protected_authorizer_message::kExceedsPolicy);
  }
  // Strategy and provider count as a pair. "directoryReplace" with "windowsInno" matches neither
  // branch and ends in kKindInvalid, even where the policy authorizes it.
  if (request.strategy == "directoryReplace" && request.provider == "platformDirectory") {
    return ProtectedTransactionKind::directoryReplacement;
  }
  if (request.strategy == "verifiedInstallerHandoff" && request.provider == "windowsInno") {
    return ProtectedTransactionKind::installerHandoff;
  }
  ThrowNativeInstallAuthorizationError(protected_authorizer_message::kKindInvalid);
}

// Upper limit on the staged bytes that provenance verification is given. An artifact length of
// 1000 allows 1000 plus the manifest limit; a directory replacement adds the archive restage's
// total bound on top.
std::uint64_t StagedBytesBound(std::int64_t artifactLength, ProtectedTransactionKind kind) {
  // The length is signed and comes from the request. Clamping it to 0 before the cast keeps -1
  // from becoming a huge unsigned bound; such a request is left with the manifest limit alone.
  const std::uint64_t signedBytes =
      static_cast<std::uint64_t>(std::max<std::int64_t>(artifactLength, 0)) + kReleaseManifestLimit;
  return kind == ProtectedTransactionKind::directoryReplacement
             ? signedBytes + transactions::kArchiveRestageHardBounds.maxTotalBytes
             : signedBytes;
}

// Restates the helper's policy in the form that core::AuthorizeNativeInstall takes. The platform
// is not part of it and is passed to that call separately.
core::NativeInstallAuthorizationPolicy BuildAuthorizationPolicy(const trust::WindowsHelperPolicy& policy) {
  return {.policyId = policy.texts().policyId,
          .applicationPackageId = policy.texts().applicationPackageId,
          .allowedTargetClasses = policy.allowedTargetClasses(),
          .releaseRootPublicKeys = policy.releaseRootPublicKeys(),
          .allowedStrategies = policy.allowedStrategies(),
          .minimumHelperProtocolVersion = static_cast<std::int64_t>(policy.minimumHelperProtocolVersion())};
}

WindowsNativeInstallAuthorizer::WindowsNativeInstallAuthorizer(trust::WindowsHelperPolicy policy,
                                                               trust::ProtectedHelperEndpointRecord endpoint,
                                                               int caller,
                                                               trust::CallerProgramMeasurement& callerProgram,
                                                               std::string platform)
    : policy_(std::move(policy)),
      endpoint_(std::move(endpoint)),
      caller_(caller),
      callerProgram_(callerProgram),
      platform_(std::move(platform)) {
  // Reads the members, because the policy parameter has already been moved from. Throwing here
  // means no authorizer exists for a portable policy or a negative caller id.
  if (policy_.portable() || caller_ < 0) {
    ThrowNativeInstallAuthorizationError(protected_authorizer_message::kCallerInvalid);
  }
}

// Runs the checks in order and returns the transaction prepared for the request. phase.row is
// advanced before each stage of the work, so when something throws it holds the row of the stage
// that was running; a new step belongs after the assignment that describes it.
std::unique_ptr<core::NativeInstallPreparedTransactionV1> WindowsNativeInstallAuthorizer::authorize(
    const core::NativeInstallRequestV1& request) {
  core::FailureEventScope outer(protected_authorizer_row::kAuthorization);
  core::FailureEventScope phase(protected_authorizer_row::kRequestValidation);
  const ProtectedTransactionKind kind = RequireProtectedTransactionKind(request, policy_);
  core::ReportHelperEvent(kStagingPathValidationRow);
  // From here on the resolved path stands for the target, and the request's hint is not consulted
  // again in this method.
  const std::string target = trust::ResolveCanonicalDirectory(request.target.pathHint, "target path");
  // The pin lives until the method returns. Its handle is what the provenance check and the
  // archive restage work from, and the reference below points into it.
  const transactions::PinnedDirectory stageDirectory = trust::PinStageWithoutLinks(request.stage.pathHint);
  const std::string& stage = stageDirectory.path;
  // Tested both ways, since either tree may contain the other: stage "/opt/app/new" lies inside
  // target "/opt/app", and target "/opt/app" lies inside stage "/opt". Equal paths are refused as
  // well.
  if (trust::IsSameOrInsidePath(stage, target) || trust::IsSameOrInsidePath(target, stage)) {
    ThrowNativeInstallAuthorizationError(protected_authorizer_message::kPathsOverlap);
  }

  phase.row = protected_authorizer_row::kTargetAuthority;
  // The caller's binding and its rights over the target are settled before any staged content is
  // read, so a caller without authority causes no hashing work.
  trust::VerifyCallerBinding(caller_, callerProgram_, target, request, policy_);
  trust::VerifyTargetAuthority(target, request, policy_);
  trust::VerifyInstalledIdentityProof(target, request, policy_, caller_);

  phase.row = protected_authorizer_row::kStageAuthorization;
  trust::RequireCallerStage(stageDirectory, caller_);
  // The request's provenance digest and the computed byte bound both go in, so the stage is
  // measured against what was requested. The result feeds the descriptor authorization below.
  const core::StageProvenance provenance = core::VerifyStagedUpdateProvenance(
      stageDirectory.handle, request.stage.provenanceSha256, AuthorizerStageSha256,
      StagedBytesBound(request.stage.artifactLength, kind));
  // Read once and kept: the same text is authorized here and later handed to the archive restage,
  // so both work on identical bytes even if the staged file changes in between.
  const std::string manifest =
      trust::ReadHelperMetadataFile(JoinBelow(stage, core::kReleaseManifestName), kReleaseManifestLimit);
  const ReleaseDescriptor descriptor =
      core::AuthorizeNativeInstall(request, BuildAuthorizationPolicy(policy_), platform_, manifest,
                                   provenance, request.stage.provenanceSha256, AuthorizerSha256Hex);

  phase.row = protected_authorizer_row::kPayloadPreparation;
  if (kind == ProtectedTransactionKind::installerHandoff) {
    // The kind came from the request, the artifact kind from the authorized descriptor. They must
    // agree, or a zip could be handed over as an installer.
    if (descriptor.artifact.kind != "innoInstaller") {
      ThrowNativeInstallAuthorizationError(protected_authorizer_message::kInstallerDescriptorRequired);
    }
    trust::ProtectedInnoExpectation expectation = trust::BuildProtectedInnoExpectation(descriptor);
    // "/" is the one separator: the requested path must be the descriptor's exactly.
    if (trust::AuthorizerUtf8ToWide(request.target.executableRelativePath, "target executable") !=
        expectation.installedExecutableRelativePath) {
      ThrowNativeInstallAuthorizationError(protected_authorizer_message::kInnoExecutableChanged);
    }
    // Comes after the executable path comparison, so a mismatch is refused before anything is
    // restaged. For target "/opt/app" the restage goes under "/opt".
    trust::ProtectedInnoRestageOwner restage = trust::RestageProtectedInnoInstaller(
        JoinBelow(stage, kStagedInstallerName), AuthorizerParentOf(target), request.transactionId,
        request.stage.artifactSha256, request.stage.artifactLength, caller_);
    phase.row = protected_authorizer_row::kTransactionConstruction;
    return std::make_unique<WindowsInnoPreparedTransaction>(
        InnoReplacement{.target = target,
                        .restage = std::move(restage),
                        .request = request,
                        .expectation = std::move(expectation),
                        .policy = policy_,
                        .caller = caller_},
        endpoint_);
  }
  if (descriptor.artifact.kind != "zip") {
    ThrowNativeInstallAuthorizationError(protected_authorizer_message::kZipDescriptorRequired);
  }
  // Passed to the restage by pointer, so it has to be a named local that outlives the call.
  const platform::CredentialSnapshot callerCredentials = CallerCredentials(caller_);
  const transactions::PinnedDirectory targetParent =
      transactions::PinDirectoryPath(AuthorizerParentOf(target));
  // The limits are the same hard bounds that StagedBytesBound added for this kind; change both
  // together.
  transactions::ArchiveRestageResult restage = transactions::RestageSignedArchive(
      {.stage = stageDirectory.handle,
       .restageParent = targetParent,
       .transactionId = request.transactionId,
       .packageId = request.packageId,
       .descriptorSha256 = request.signedDescriptor.canonicalSha256,
       .artifactSha256 = request.stage.artifactSha256,
       .artifactLength = request.stage.artifactLength,
       .releaseManifestText = manifest,
       .authority = transactions::RestageAuthority::installerProtected,
       .caller = &callerCredentials,
       .limits = transactions::kArchiveRestageHardBounds,
       .clock = platform::SystemClock(),
       .transactionOpen = OpenTransactionsOf(policy_, caller_, platform::CurrentSystemRoots())});
  // Must run before the restage is moved into the transaction, because the expected identity is
  // built from the payload seal it holds.
  transactions::PayloadIdentity expected = trust::BuildExpectedPayloadIdentity(
      request, restage.payloadSeal().seal, restage.payloadSealSha256(), policy_);
  phase.row = protected_authorizer_row::kTransactionConstruction;
  return std::make_unique<WindowsDirectoryPreparedTransaction>(
      DirectoryReplacement{.target = target,
                           .restage = std::move(restage),
                           .transactionId = request.transactionId,
                           .expected = std::move(expected),
                           .policy = policy_,
                           .caller = caller_},
      endpoint_);
}

}  // namespace hoistwarden::recovery
