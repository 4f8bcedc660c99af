/*
 * Authorizes installs into protected application directories, either by replacing the directory
 * from a signed ZIP or by handing over to a signed Inno installer. Each authorize call builds a
 * fresh ProtectedAuthorization and runs it through a fixed table of steps. The first step settles
 * the kind of transaction, and the payload steps branch on it. A ZIP leaves its results in the
 * shared state's archive and expected payload, an installer in the context's own expectation and
 * restage owner. The last step moves the matching pair into the prepared transaction that is
 * returned.
 */
#include "recovery/authorization/windows_native_install_authorizer.h"

#include <array>
#include <optional>
#include <utility>

#include "core/native_install_authorization_error.h"
#include "recovery/prepared_transactions/windows_directory_prepared_transaction.h"
#include "recovery/prepared_transactions/windows_inno_prepared_transaction.h"
#include "transactions/archive_restage.h"
#include "trust/install_request_checks.h"
#include "trust/protected_inno_expectation.h"
#include "trust/protected_inno_restage.h"

namespace hoistwarden::recovery {
namespace {

using core::ThrowNativeInstallAuthorizationError;
namespace protected_row = protected_authorizer_row;
namespace step = authorization_step;

// A protected authorization: the shared state, the endpoint record the transaction is bound to and, for
// an installer hand-off, the installer's expectation and restage.
struct ProtectedAuthorization {
  // Must keep the name `state`, through which the generic runner and the Shared wrapper reach it.
  InstallAuthorizationState state;
  const trust::ProtectedHelperEndpointRecord& endpoint;
  // Stays empty for a directory replacement. For an installer, RequireProtectedSignedArtifact
  // fills it and ConstructProtectedTransaction moves it out.
  std::optional<trust::ProtectedInnoExpectation> expectation{};
  // Holds its default value until RestageProtectedPayload assigns the restaged installer; a
  // directory replacement leaves it that way.
  trust::ProtectedInnoRestageOwner installer{};
};

// Runs first because the state's default kind is directoryReplacement. Without this step an
// installer request would get the larger byte bound of a ZIP release and then be refused for not
// being a ZIP.
void RequireProtectedKind(ProtectedAuthorization& context) {
  context.state.kind = RequireProtectedTransactionKind(context.state.request, context.state.policy);
}

// The signed artifact is the kind the request asked for; an installer must also install the
// executable the request names.
void RequireProtectedSignedArtifact(ProtectedAuthorization& context) {
  const InstallAuthorizationState& state = context.state;
  if (state.kind == ProtectedTransactionKind::directoryReplacement) {
    if (state.descriptor->artifact.kind != "zip") {
      ThrowNativeInstallAuthorizationError(protected_authorizer_message::kZipDescriptorRequired);
    }
    // A ZIP needs no expectation, so the executable check below applies to installers alone.
    return;
  }
  if (state.descriptor->artifact.kind != "innoInstaller") {
    ThrowNativeInstallAuthorizationError(protected_authorizer_message::kInstallerDescriptorRequired);
  }
  // Built from the signed descriptor, not from the request, so the comparison below holds the
  // request to what was signed. It is kept because the prepared transaction needs it too.
  context.expectation.emplace(trust::BuildProtectedInnoExpectation(*state.descriptor));
  // "/" is the one separator: the requested path must be the descriptor's exactly.
  if (trust::AuthorizerUtf8ToWide(state.request.target.executableRelativePath, "target executable") !=
      context.expectation->installedExecutableRelativePath) {
    // The match is exact: if the descriptor says "bin/app.exe", a request for "app.exe" or
    // "bin/App.exe" ends here, before the installer is restaged.
    ThrowNativeInstallAuthorizationError(protected_authorizer_message::kInnoExecutableChanged);
  }
}

// Fills `archive` or `installer`, never both. The kind of artifact has been checked by the step
// before, so neither branch looks at it again.
void RestageProtectedPayload(ProtectedAuthorization& context) {
  InstallAuthorizationState& state = context.state;
  if (state.kind == ProtectedTransactionKind::directoryReplacement) {
    step::RestageArchive(state, transactions::RestageAuthority::installerProtected);
    return;
  }
  // The installer is taken from a fixed name in the pinned stage, and the restage gets the
  // target's parent: for the target "/opt/app" that is "/opt". The ZIP branch likewise works from
  // the target's parent.
  context.installer = trust::RestageProtectedInnoInstaller(
      state.stage->path + "/" + std::string(kStagedInstallerName), AuthorizationParentOf(state.target),
      state.request.transactionId, state.request.stage.artifactSha256, state.request.stage.artifactLength,
      state.caller);
}

// Only a restaged archive has a payload identity to expect; the installer's is its expectation.
void ExpectProtectedPayload(ProtectedAuthorization& context) {
  // An installer request has no archive, and ExpectPayload would dereference an empty optional.
  // The expected payload then stays empty, and the installer branch of the next step does not read
  // it.
  if (context.state.kind == ProtectedTransactionKind::directoryReplacement) {
    step::ExpectPayload(context.state);
  }
}

// Comes last because it moves the restage and the expectation out of the context. Each branch
// dereferences only optionals that earlier steps filled for the same kind, so a new kind needs a
// branch in all the payload steps, not just here.
void ConstructProtectedTransaction(ProtectedAuthorization& context) {
  InstallAuthorizationState& state = context.state;
  if (state.kind == ProtectedTransactionKind::installerHandoff) {
    state.transaction = std::make_unique<WindowsInnoPreparedTransaction>(
        InnoReplacement{.target = state.target,
                        .restage = std::move(context.installer),
                        .request = state.request,
                        .expectation = std::move(*context.expectation),
                        .policy = state.policy,
                        .caller = state.caller},
        context.endpoint);
    // Leaves before the directory branch, whose archive and expected payload are empty for an
    // installer.
    return;
  }
  state.transaction = std::make_unique<WindowsDirectoryPreparedTransaction>(
      DirectoryReplacement{.target = state.target,
                           .restage = std::move(*state.archive),
                           .transactionId = state.request.transactionId,
                           .expected = std::move(*state.expectedPayload),
                           .policy = state.policy,
                           .caller = state.caller},
      context.endpoint);
}

// The protected order. Unlike a same-user install, the caller, the target and its installed identity
// are one phase, checked before the stage is read: the identity proof is an uninstall entry or a marker
// already in place, never adopted from the stage. The kind of transaction is known from the request,
// so the stage's byte bound and the payload steps follow it.
constexpr std::array<AuthorizationStep<ProtectedAuthorization>, 13> kProtectedOrder{{
    {protected_row::kRequestValidation, kNoStepRow, RequireProtectedKind},
    {protected_row::kRequestValidation, kNoStepRow, Shared<step::ResolvePaths>},
    {protected_row::kTargetAuthority, kNoStepRow, Shared<step::BindCaller>},
    {protected_row::kTargetAuthority, kNoStepRow, Shared<step::AuthorizeTarget>},
    {protected_row::kTargetAuthority, kNoStepRow, Shared<step::ProveInstalledIdentity>},
    {protected_row::kStageAuthorization, kNoStepRow, Shared<step::RequireCallerStage>},
    {protected_row::kStageAuthorization, kNoStepRow, Shared<step::VerifyProvenance>},
    {protected_row::kStageAuthorization, kNoStepRow, Shared<step::ReadManifest>},
    {protected_row::kStageAuthorization, kNoStepRow, Shared<step::BindDescriptor>},
    {protected_row::kPayloadPreparation, kNoStepRow, RequireProtectedSignedArtifact},
    {protected_row::kPayloadPreparation, kNoStepRow, RestageProtectedPayload},
    {protected_row::kPayloadPreparation, kNoStepRow, ExpectProtectedPayload},
    {protected_row::kTransactionConstruction, kNoStepRow, ConstructProtectedTransaction},
}};

}  // namespace

// Works in two stages: the policy must allow the combination, and the combination must then be one
// of the two known here. It reads only the request and the policy, so it can run before any path
// is resolved.
ProtectedTransactionKind RequireProtectedTransactionKind(const core::NativeInstallRequestV1& request,
                                                         const trust::WindowsHelperPolicy& policy) {
  // The class is fixed whatever the policy lists. A "sameUserWritable" request is refused here, as
  // that class belongs to the same-user authorizer.
  if (policy.portable() || request.target.targetClass != "applicationDirectory" ||
      !policy.authorizes(request.protocolVersion, request.target.targetClass, request.strategy,
                         request.provider)) {
    ThrowNativeInstallAuthorizationError(protected_authorizer_message::kExceedsPolicy);
  }
  // Strategy and provider count as a pair. "directoryReplace" with "windowsInno" matches neither
  // test, even where the policy allows it, and falls through to the throw at the end.
  if (request.strategy == "directoryReplace" && request.provider == "platformDirectory") {
    return ProtectedTransactionKind::directoryReplacement;
  }
  if (request.strategy == "verifiedInstallerHandoff" && request.provider == "windowsInno") {
    return ProtectedTransactionKind::installerHandoff;
  }
  // Reached only for a combination the policy allows but this code has no transaction for. The
  // call must not return, since no value follows it.
  ThrowNativeInstallAuthorizationError(protected_authorizer_message::kKindInvalid);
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
  // Tests the members and not the parameters, because `policy` has already been moved from at this
  // point.
  if (policy_.portable() || caller_ < 0) {
    ThrowNativeInstallAuthorizationError(protected_authorizer_message::kCallerInvalid);
  }
}

std::unique_ptr<core::NativeInstallPreparedTransactionV1> WindowsNativeInstallAuthorizer::authorize(
    const core::NativeInstallRequestV1& request) {
  // A new context for each call keeps the results of one request out of the next. It refers to the
  // authorizer's members and to `request`, so both must stay alive until the call returns.
  ProtectedAuthorization context{.state = {.request = request,
                                           .policy = policy_,
                                           .caller = caller_,
                                           .callerProgram = callerProgram_,
                                           .platform = platform_},
                                 .endpoint = endpoint_};
  // Every entry of the protected order uses kNoStepRow, so a failure reports its phase row and
  // then the authorization row, and the shared checks get a null `stepRow`.
  return RunInstallAuthorization<ProtectedAuthorization>(context, protected_row::kAuthorization,
                                                         kProtectedOrder);
}

}  // namespace hoistwarden::recovery
