/*
 * Decides whether a caller may have a directory it can write replaced from a signed ZIP, and hands
 * the result to a preparation callback. The checks run from cheap to costly and feed each other:
 * request kind, paths, caller, target, stage provenance, signed manifest, installed identity, then
 * the restaged archive and the payload identity expected from it. An exception at one step ends
 * the call, so the callback runs only after all of them have passed. Scope objects carry the event
 * row of the phase and step under way.
 */
#include "recovery/portable_install_authorization.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "core/native_install_authorization.h"
#include "core/native_install_authorization_error.h"
#include "core/stage_inventory.h"
#include "platform/access_check.h"
#include "platform/process_credentials.h"
#include "recovery/restage_leftover_cleanup.h"
#include "recovery/windows_native_install_authorizer.h"
#include "transactions/pinned_directory.h"
#include "transactions/restage_zip_rules.h"
#include "trust/exact_writable_caller_root.h"
#include "trust/helper_policy_services.h"
#include "trust/install_identity_marker_adoption.h"
#include "trust/install_request_checks.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::string_view kInvalidInputs = "portable named-pipe caller or policy is invalid";
constexpr std::string_view kExceedsAuthority =
    "portable Windows provider exceeds same-user directory authority";
constexpr std::string_view kRequiresZip = "portable directory replacement requires a signed Windows ZIP";
constexpr std::string_view kRetainedCallerUnavailable = "retained caller process is unavailable";

constexpr std::string_view kTargetClass = "sameUserWritable";
constexpr std::string_view kStrategy = "directoryReplace";
constexpr std::string_view kProvider = "platformDirectory";

// Failure rows (event id minus 1000).
namespace row {
// Row 24 stands for event 1024. Rows 24 and 26 to 29 cover the call and its phases, 25 is reported
// when the callback fails, and those from 30 up name a step inside a phase.
constexpr std::size_t kAuthorization = 24;
constexpr std::size_t kPreparation = 25;
constexpr std::size_t kRequest = 26;
constexpr std::size_t kCaller = 27;
constexpr std::size_t kTarget = 28;
constexpr std::size_t kStage = 29;
constexpr std::size_t kTargetRequest = 30;
constexpr std::size_t kTargetCallerRoot = 32;
constexpr std::size_t kTargetMarker = 35;
constexpr std::size_t kStageProvenance = 42;
constexpr std::size_t kStageManifest = 43;
constexpr std::size_t kRequestBinding = 44;
constexpr std::size_t kStageRestage = 45;
constexpr std::size_t kPayloadIdentity = 46;
constexpr std::size_t kStagingPathValidation = 3;
}  // namespace row

// Expects no trailing separator: "/home/u/app" gives "/home/u", but "/home/u/app/" would give
// "/home/u/app".
std::string AuthorizationParentOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// Ties the endpoint to the policy by policy id, package id and helper digest, and refuses a
// negative caller; zero passes. The authorizer below does not repeat this, so the check belongs
// ahead of it. One message covers all the causes.
void RequirePortableAuthorizerInputs(const trust::WindowsHelperPolicy& policy,
                                     const PortableRecoveryEndpoint& endpoint, int caller) {
  if (!policy.portable() || caller < 0 || endpoint.policyId != policy.texts().policyId ||
      endpoint.applicationPackageId != policy.texts().applicationPackageId ||
      endpoint.helperSha256 != policy.helperSha256()) {
    core::ThrowNativeInstallAuthorizationError(kInvalidInputs);
  }
}

std::unique_ptr<core::NativeInstallPreparedTransactionV1> AuthorizePortableDirectoryReplacement(
    const trust::WindowsHelperPolicy& policy, const PortableRecoveryEndpoint& endpoint, int caller,
    trust::CallerProgramMeasurement& callerProgram, const core::NativeInstallRequestV1& request,
    const PortablePreparedTransactionFactory& prepare) {
  // The outer scope keeps one row for the whole call, while the row of `phase` is moved on before
  // each phase starts. A check placed above such an assignment would count under the previous
  // phase.
  core::FailureEventScope authorization(row::kAuthorization);
  core::FailureEventScope phase(row::kRequest);
  // A policy may authorize other combinations, so the request must match this path's three fixed
  // values as well as the policy.
  if (request.target.targetClass != kTargetClass || request.strategy != kStrategy ||
      request.provider != kProvider ||
      !policy.authorizes(request.protocolVersion, request.target.targetClass, request.strategy,
                         request.provider)) {
    core::ThrowNativeInstallAuthorizationError(kExceedsAuthority);
  }
  // Reported on each run that gets past the request check, not only on failure.
  core::ReportHelperEvent(row::kStagingPathValidation);
  const std::string target = trust::ResolveCanonicalDirectory(request.target.pathHint, "target path");
  const transactions::PinnedDirectory stageRoot = trust::PinStageWithoutLinks(request.stage.pathHint);
  // A reference into `stageRoot`, which stays in scope to the end of the function and so keeps
  // both the path and the handle usable for every later step.
  const std::string& stage = stageRoot.path;
  // Tested both ways: a stage at "/a/app/new" lies inside the target "/a/app", and the reverse
  // nesting would put the directory to be replaced inside its own source.
  if (trust::IsSameOrInsidePath(stage, target) || trust::IsSameOrInsidePath(target, stage)) {
    core::ThrowNativeInstallAuthorizationError(protected_authorizer_message::kPathsOverlap);
  }
  endpoint.requireDisjointFrom(stage, target);

  phase.row = row::kCaller;
  trust::VerifyCallerBinding(caller, callerProgram, target, request, policy);

  phase.row = row::kTarget;
  {
    core::FailureEventScope inner(row::kTargetRequest);
    trust::VerifyTargetAuthority(target, request, policy, &inner.row);
    // The previous call received a pointer to this row and may have changed it, so it is set again
    // before the next step.
    inner.row = row::kTargetCallerRoot;
    trust::VerifyExactWritableCallerRoot(target, trust::QueryRetainedCallerExecutablePath(caller), caller,
                                         &inner.row);
  }

  phase.row = row::kStage;
  trust::RequireCallerStage(stageRoot, caller);
  core::StageProvenance provenance;
  {
    core::FailureEventScope inner(row::kStageProvenance);
    // Works on the pinned handle, with a byte bound derived from the requested artifact length and
    // the directory replacement kind.
    provenance = core::VerifyStagedUpdateProvenance(
        stageRoot.handle, request.stage.provenanceSha256, core::StageSha256,
        StagedBytesBound(request.stage.artifactLength, ProtectedTransactionKind::directoryReplacement));
  }
  std::string manifest;
  {
    core::FailureEventScope inner(row::kStageManifest);
    manifest = trust::ReadHelperMetadataFile(
        (std::filesystem::path(stage) / core::kReleaseManifestName).string(), kReleaseManifestLimit);
  }
  std::optional<ReleaseDescriptor> descriptor;
  {
    core::FailureEventScope inner(row::kRequestBinding);
    descriptor.emplace(core::AuthorizeNativeInstall(request, BuildAuthorizationPolicy(policy),
                                                    core::kNativeInstallPlatform, manifest, provenance,
                                                    request.stage.provenanceSha256, trust::Sha256Hex));
  }
  // The artifact kind comes from the authorized descriptor, so this cannot be tested with the
  // request fields at the top.
  if (descriptor->artifact.kind != "zip") {
    core::ThrowNativeInstallAuthorizationError(kRequiresZip);
  }

  // The target phase resumes here because adopting the marker needs the provenance found in the
  // stage phase. Adoption comes before the identity proof, so the proof is checked against the
  // target as adoption leaves it.
  phase.row = row::kTarget;
  {
    core::FailureEventScope inner(row::kTargetMarker);
    trust::AdoptInstallIdentityMarker(target, stage, request.packageId, request.target.identityProofSha256,
                                      request.transactionId, provenance);
    trust::VerifyInstalledIdentityProof(target, request, policy, caller, &inner.row);
  }

  phase.row = row::kStage;
  transactions::ArchiveRestageResult restage;
  {
    core::FailureEventScope inner(row::kStageRestage);
    platform::CredentialSnapshot credentials;
    if (platform::CredentialsOfProcess(caller, credentials) != 0) {
      core::ThrowNativeInstallAuthorizationError(kRetainedCallerUnavailable);
    }
    // This pin and the credentials are locals of the block; both outlive the restage call that is
    // given the handle and the pointer.
    const transactions::PinnedDirectory restageParent =
        transactions::PinDirectoryPath(AuthorizationParentOf(target));
    restage = transactions::RestageSignedArchive({
        .stage = stageRoot.handle,
        .restageParent = restageParent,
        .transactionId = request.transactionId,
        .packageId = request.packageId,
        .descriptorSha256 = request.signedDescriptor.canonicalSha256,
        .artifactSha256 = request.stage.artifactSha256,
        .artifactLength = request.stage.artifactLength,
        .releaseManifestText = manifest,
        .authority = transactions::RestageAuthority::portableExactCaller,
        .caller = &credentials,
        .limits = transactions::kArchiveRestageHardBounds,
        .clock = platform::SystemClock(),
        .transactionOpen = OpenTransactionsOf(policy, caller, platform::CurrentSystemRoots()),
    });
  }
  std::optional<transactions::PayloadIdentity> expectedPayload;
  {
    // Built from the seal of the restaged payload, so it can only follow the restage.
    core::FailureEventScope inner(row::kPayloadIdentity);
    expectedPayload.emplace(trust::BuildExpectedPayloadIdentity(request, restage.payloadSeal().seal,
                                                                restage.payloadSealSha256(), policy));
  }
  try {
    return prepare({target, std::move(restage), std::move(*expectedPayload)});
  } catch (const std::exception&) {
    // The phase row still names the stage here, so this event is what marks a failure as one of
    // preparation. The bare throw keeps the exception's own type.
    core::ReportHelperEvent(row::kPreparation);
    throw;
  }
}

}  // namespace hoistwarden::recovery
