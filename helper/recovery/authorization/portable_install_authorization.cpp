/*
 * Authorizes a same-user directory replacement by running a fixed table of steps over one
 * PortableAuthorization. Steps particular to this kind of install are defined here, and the others
 * are the shared pipeline steps wrapped in Shared. The results gather in the context's state until
 * the last step moves them into the caller's factory, whose transaction is returned.
 * RequirePortableAuthorizerInputs is a separate check of the policy, endpoint and caller, which
 * the authorization itself does not repeat.
 */
#include "recovery/authorization/portable_install_authorization.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/native_install_authorization.h"
#include "core/native_install_authorization_error.h"
#include "recovery/authorization/install_authorization_pipeline.h"
#include "trust/exact_writable_caller_root.h"
#include "trust/install_identity_marker_adoption.h"
#include "trust/install_request_checks.h"

namespace hoistwarden::recovery {
namespace {

namespace step = authorization_step;

constexpr std::string_view kInvalidInputs = "portable named-pipe caller or policy is invalid";
constexpr std::string_view kExceedsAuthority =
    "portable Windows provider exceeds same-user directory authority";
constexpr std::string_view kRequiresZip = "portable directory replacement requires a signed Windows ZIP";

// A request must carry exactly these three values; they are compared as plain strings, case
// included.
constexpr std::string_view kTargetClass = "sameUserWritable";
constexpr std::string_view kStrategy = "directoryReplace";
constexpr std::string_view kProvider = "platformDirectory";

// Failure rows (event id minus 1000).
namespace portable_row {
// By the rule above, row 24 is event 1024. It is the outermost scope and is reported last for a
// failure in any step.
constexpr std::size_t kAuthorization = 24;
// The inner row of the last step, although its number lies among the phase rows.
constexpr std::size_t kPreparation = 25;
constexpr std::size_t kRequest = 26;
constexpr std::size_t kCaller = 27;
constexpr std::size_t kTarget = 28;
constexpr std::size_t kStage = 29;
constexpr std::size_t kTargetRequest = 30;
constexpr std::size_t kTargetCallerRoot = 32;
// Shared by two steps, adopting the marker and proving the identity, so the row alone does not
// tell which of them failed.
constexpr std::size_t kTargetMarker = 35;
constexpr std::size_t kStageProvenance = 42;
constexpr std::size_t kStageManifest = 43;
constexpr std::size_t kRequestBinding = 44;
constexpr std::size_t kStageRestage = 45;
constexpr std::size_t kPayloadIdentity = 46;
}  // namespace portable_row

// A same-user authorization: the shared state, the user's stable recovery endpoint and what builds the
// prepared transaction.
struct PortableAuthorization {
  // The member must be called `state`: RunInstallAuthorization and Shared reach it by that name in
  // whichever context they are given.
  InstallAuthorizationState state;
  const PortableRecoveryEndpoint& endpoint;
  const PortablePreparedTransactionFactory& prepare;
};

// The fixed values are tested before the policy is asked. A "verifiedInstallerHandoff" request is
// thus refused here even under a policy that lists that strategy, and as the first step this
// happens before any path is resolved.
void RequireSameUserDirectoryRequest(PortableAuthorization& context) {
  const core::NativeInstallRequestV1& request = context.state.request;
  if (request.target.targetClass != kTargetClass || request.strategy != kStrategy ||
      request.provider != kProvider ||
      !context.state.policy.authorizes(request.protocolVersion, request.target.targetClass, request.strategy,
                                       request.provider)) {
    core::ThrowNativeInstallAuthorizationError(kExceedsAuthority);
  }
}

// Compares against the pinned stage and the canonical target, so it can only follow ResolvePaths.
void KeepRecoveryHostApart(PortableAuthorization& context) {
  context.endpoint.requireDisjointFrom(context.state.stage->path, context.state.target);
}

// The executable path is queried from the retained caller process, not taken from the request.
// `stepRow` points at this step's live row, which starts at 32, so the called check can change the
// row a failure reports.
void RequireExactWritableCallerRoot(PortableAuthorization& context) {
  const InstallAuthorizationState& state = context.state;
  trust::VerifyExactWritableCallerRoot(state.target, trust::QueryRetainedCallerExecutablePath(state.caller),
                                       state.caller, state.stepRow);
}

// Reads the descriptor that BindDescriptor stored. It stands before the marker step, so a release
// of another kind is refused before the target's marker is touched.
void RequirePortableSignedZip(PortableAuthorization& context) {
  if (context.state.descriptor->artifact.kind != "zip") {
    core::ThrowNativeInstallAuthorizationError(kRequiresZip);
  }
}

// Hands over the provenance that VerifyProvenance recorded, so it cannot move ahead of that step.
// ProveInstalledIdentity comes right after it, because a target that lacked a marker has one to
// prove only then.
void AdoptPortableIdentityMarker(PortableAuthorization& context) {
  const InstallAuthorizationState& state = context.state;
  trust::AdoptInstallIdentityMarker(state.target, state.stage->path, state.request.packageId,
                                    state.request.target.identityProofSha256, state.request.transactionId,
                                    state.provenance);
}

// Shared accepts only steps that take the state alone; this wrapper supplies the restage authority
// as well.
void RestagePortableArchive(PortableAuthorization& context) {
  step::RestageArchive(context.state, transactions::RestageAuthority::portableExactCaller);
}

// Has to be the last step: it moves the archive and the payload identity out, and the optionals
// stay engaged but hold moved-from values. An empty `prepare` throws std::bad_function_call here,
// and a null transaction from it is returned as it is.
void PreparePortableTransaction(PortableAuthorization& context) {
  InstallAuthorizationState& state = context.state;
  state.transaction =
      context.prepare({state.target, std::move(*state.archive), std::move(*state.expectedPayload)});
}

// The same-user order. The caller is a phase of its own and the target must be the very folder the
// caller runs from. The target's identity is proven only after the stage's signature: a target without
// a marker adopts the staged one, which only a signed, provenance-bound stage may hand over. The recovery
// host is kept apart from both roots before anything else is looked at.
constexpr std::array<AuthorizationStep<PortableAuthorization>, 16> kPortableOrder{{
    {portable_row::kRequest, kNoStepRow, RequireSameUserDirectoryRequest},
    {portable_row::kRequest, kNoStepRow, Shared<step::ResolvePaths>},
    {portable_row::kRequest, kNoStepRow, KeepRecoveryHostApart},
    {portable_row::kCaller, kNoStepRow, Shared<step::BindCaller>},
    {portable_row::kTarget, portable_row::kTargetRequest, Shared<step::AuthorizeTarget>},
    {portable_row::kTarget, portable_row::kTargetCallerRoot, RequireExactWritableCallerRoot},
    {portable_row::kStage, kNoStepRow, Shared<step::RequireCallerStage>},
    {portable_row::kStage, portable_row::kStageProvenance, Shared<step::VerifyProvenance>},
    {portable_row::kStage, portable_row::kStageManifest, Shared<step::ReadManifest>},
    {portable_row::kStage, portable_row::kRequestBinding, Shared<step::BindDescriptor>},
    {portable_row::kStage, kNoStepRow, RequirePortableSignedZip},
    {portable_row::kTarget, portable_row::kTargetMarker, AdoptPortableIdentityMarker},
    {portable_row::kTarget, portable_row::kTargetMarker, Shared<step::ProveInstalledIdentity>},
    {portable_row::kStage, portable_row::kStageRestage, RestagePortableArchive},
    {portable_row::kStage, portable_row::kPayloadIdentity, Shared<step::ExpectPayload>},
    {portable_row::kStage, portable_row::kPreparation, PreparePortableTransaction},
}};

}  // namespace

void RequirePortableAuthorizerInputs(const trust::WindowsHelperPolicy& policy,
                                     const PortableRecoveryEndpoint& endpoint, int caller) {
  // The endpoint arrives separately from the policy, so its policy id, package id and helper hash
  // must each match. An endpoint that differs in just one of them is refused, with the same
  // message as a negative pidfd.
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
  // The context only borrows its inputs and lives for this call. `kind` keeps its default,
  // directoryReplacement, so the stage's byte bound includes the room for extracted files.
  PortableAuthorization context{.state = {.request = request,
                                          .policy = policy,
                                          .caller = caller,
                                          .callerProgram = callerProgram,
                                          .platform = core::kNativeInstallPlatform},
                                .endpoint = endpoint,
                                .prepare = prepare};
  // The context type is spelled out because a span parameter cannot be deduced from a std::array.
  // As an example of the reporting, a failure in VerifyProvenance reports rows 42, 29 and 24, in
  // that order.
  return RunInstallAuthorization<PortableAuthorization>(context, portable_row::kAuthorization,
                                                        kPortableOrder);
}

}  // namespace hoistwarden::recovery
