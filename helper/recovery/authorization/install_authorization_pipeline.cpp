/*
 * Carries out the steps that both install authorizers run over one InstallAuthorizationState. A
 * step reads what earlier steps left in the state and adds its own result: the resolved target and
 * pinned stage come first, the provenance and manifest are read from that stage, the descriptor is
 * bound from both, and the restaged archive then yields the expected payload. The order lives in
 * each authorizer's table, not here. Steps therefore dereference the state's optionals without
 * testing them, and a table must run the step that fills a value before one that reads it.
 */
#include "recovery/authorization/install_authorization_pipeline.h"

#include <algorithm>
#include <stdexcept>

#include "core/helper_event.h"
#include "core/native_install_authorization_error.h"
#include "core/sha256_hasher.h"
#include "platform/clock.h"
#include "platform/process_credentials.h"
#include "platform/system_roots.h"
#include "recovery/resolution/restage_leftover_cleanup.h"
#include "sha256/sha256_stream.h"
#include "transactions/restage_zip_rules.h"
#include "trust/install_request_checks.h"

namespace hoistwarden::recovery {
namespace {

// ResolvePaths reports this row when it starts, whether or not it then succeeds, unlike the rows
// held by failure scopes.
constexpr std::size_t kStagingPathValidationRow = 3;
constexpr auto kSha256Messages =
    core::Sha256FailureMessages::Uniform(trust::install_request_message::kSha256Failed);

// The authorizers' own SHA-256 routines: a failure of the hash raises NativeInstallAuthorizationError.
core::Sha256Digest AuthorizerStageSha256(const core::StageBytes& bytes) {
  using Error = core::NativeInstallAuthorizationError;
  shared::Sha256Stream stream;
  core::RaiseIfSha256Failed<Error>(stream.start(), kSha256Messages);
  // `bytes` drives the loop and calls back with each chunk, so the content is hashed without being
  // gathered in one buffer here. A failed update leaves through `bytes` as an exception, and
  // finish is then not reached.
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

// Adds the separator only when it is missing: "/srv/stage" and "x" give "/srv/stage/x", while "/"
// and "x" give "/x" rather than "//x".
std::string JoinBelow(const std::string& directory, std::string_view name) {
  return directory + (directory.ends_with('/') ? "" : "/") + std::string(name);
}

}  // namespace

std::uint64_t StagedBytesBound(std::int64_t artifactLength, ProtectedTransactionKind kind) {
  // A negative length counts as 0. Cast unclamped, -1 would become the largest 64-bit value, and
  // adding the manifest limit would wrap round to that limit minus 1.
  const std::uint64_t signedBytes =
      static_cast<std::uint64_t>(std::max<std::int64_t>(artifactLength, 0)) + kReleaseManifestLimit;
  return kind == ProtectedTransactionKind::directoryReplacement
             ? signedBytes + transactions::kArchiveRestageHardBounds.maxTotalBytes
             : signedBytes;
}

core::NativeInstallAuthorizationPolicy BuildAuthorizationPolicy(const trust::WindowsHelperPolicy& policy) {
  return {.policyId = policy.texts().policyId,
          .applicationPackageId = policy.texts().applicationPackageId,
          .allowedTargetClasses = policy.allowedTargetClasses(),
          .releaseRootPublicKeys = policy.releaseRootPublicKeys(),
          .allowedStrategies = policy.allowedStrategies(),
          .minimumHelperProtocolVersion = static_cast<std::int64_t>(policy.minimumHelperProtocolVersion())};
}

// "/opt/app" has its last slash at 4 and gives "/opt"; "/app" has it at 0 and gives "/". The path
// must be absolute and have no trailing slash: "/opt/app/" would give "/opt/app", and a path
// without any slash would come back whole.
std::string AuthorizationParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

namespace authorization_step {

void ResolvePaths(InstallAuthorizationState& state) {
  core::ReportHelperEvent(kStagingPathValidationRow);
  state.target = trust::ResolveCanonicalDirectory(state.request.target.pathHint, "target path");
  state.stage.emplace(trust::PinStageWithoutLinks(state.request.stage.pathHint));
  const std::string& stage = state.stage->path;
  // Both directions are tested. With the target "/a/app", the first call catches the stage
  // "/a/app/new" and the second catches the stage "/a".
  if (trust::IsSameOrInsidePath(stage, state.target) || trust::IsSameOrInsidePath(state.target, stage)) {
    core::ThrowNativeInstallAuthorizationError(kPathsOverlapMessage);
  }
}

void BindCaller(InstallAuthorizationState& state) {
  trust::VerifyCallerBinding(state.caller, state.callerProgram, state.target, state.request, state.policy);
}

// `stepRow` is null unless the running table entry has a row of its own. The same-user order gives
// this step one, the protected order does not.
void AuthorizeTarget(InstallAuthorizationState& state) {
  trust::VerifyTargetAuthority(state.target, state.request, state.policy, state.stepRow);
}

void ProveInstalledIdentity(InstallAuthorizationState& state) {
  trust::VerifyInstalledIdentityProof(state.target, state.request, state.policy, state.caller, state.stepRow);
}

void RequireCallerStage(InstallAuthorizationState& state) {
  trust::RequireCallerStage(*state.stage, state.caller);
}

// Reads through the pinned stage's handle and not its path. The byte bound depends on `kind`, so
// an order that accepts installers must set the kind before this step.
void VerifyProvenance(InstallAuthorizationState& state) {
  state.provenance = core::VerifyStagedUpdateProvenance(
      state.stage->handle, state.request.stage.provenanceSha256, AuthorizerStageSha256,
      StagedBytesBound(state.request.stage.artifactLength, state.kind));
}

// The text is kept in the state so that BindDescriptor and RestageArchive work from the same bytes
// instead of reading the file twice.
void ReadManifest(InstallAuthorizationState& state) {
  state.manifest = trust::ReadHelperMetadataFile(JoinBelow(state.stage->path, core::kReleaseManifestName),
                                                 kReleaseManifestLimit);
}

void BindDescriptor(InstallAuthorizationState& state) {
  state.descriptor.emplace(core::AuthorizeNativeInstall(
      state.request, BuildAuthorizationPolicy(state.policy), std::string(state.platform), state.manifest,
      state.provenance, state.request.stage.provenanceSha256, AuthorizerSha256Hex));
}

void RestageArchive(InstallAuthorizationState& state, transactions::RestageAuthority authority) {
  // The restage removes the application's stage only where root and the caller alone control it.
  platform::CredentialSnapshot credentials;
  // `credentials` is a local passed on by address, so it has to outlive the restage call below.
  // Failing to read them raises a plain runtime_error, not the authorization error.
  if (platform::CredentialsOfProcess(state.caller, credentials) != 0) {
    throw std::runtime_error(std::string(trust::install_request_message::kCallerIdUnavailable));
  }
  const transactions::PinnedDirectory targetParent =
      transactions::PinDirectoryPath(AuthorizationParentOf(state.target));
  const core::NativeInstallRequestV1& request = state.request;
  state.archive.emplace(transactions::RestageSignedArchive(
      {.stage = state.stage->handle,
       .restageParent = targetParent,
       .transactionId = request.transactionId,
       .packageId = request.packageId,
       .descriptorSha256 = request.signedDescriptor.canonicalSha256,
       .artifactSha256 = request.stage.artifactSha256,
       .artifactLength = request.stage.artifactLength,
       .releaseManifestText = state.manifest,
       .authority = authority,
       .caller = &credentials,
       .limits = transactions::kArchiveRestageHardBounds,
       .clock = platform::SystemClock(),
       .transactionOpen = OpenTransactionsOf(state.policy, state.caller, platform::CurrentSystemRoots())}));
}

// Needs the archive's seal, so it runs after the restage and before the last step moves the
// archive out of the state.
void ExpectPayload(InstallAuthorizationState& state) {
  state.expectedPayload.emplace(trust::BuildExpectedPayloadIdentity(
      state.request, state.archive->payloadSeal().seal, state.archive->payloadSealSha256(), state.policy));
}

}  // namespace authorization_step
}  // namespace hoistwarden::recovery
