#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/failure_event_scope.h"
#include "core/native_install_authorization.h"
#include "core/native_install_request_v1.h"
#include "core/native_install_session_interfaces.h"
#include "core/release_bounds.h"
#include "core/stage_inventory.h"
#include "transactions/archive_restage.h"
#include "transactions/payload_identity.h"
#include "transactions/pinned_directory.h"
#include "trust/caller_program_measurement.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

inline constexpr std::uint64_t kReleaseManifestLimit = core::kMaxReleaseManifestBytes;
inline constexpr std::string_view kPathsOverlapMessage = "stage and target paths overlap";

// Which transaction a request asks for; a same-user request is always a directory replacement.
enum class ProtectedTransactionKind { directoryReplacement, installerHandoff };

// The bytes a stage of `kind` may hold in all: the signed artifact and its manifest and, for a ZIP
// release, the files the application extracted from the archive beside it, which the restage's
// expansion bound also limits.
std::uint64_t StagedBytesBound(std::int64_t artifactLength, ProtectedTransactionKind kind);

// The part of the policy the authorization core reads.
core::NativeInstallAuthorizationPolicy BuildAuthorizationPolicy(const trust::WindowsHelperPolicy& policy);

// What an install authorization has established so far, step by step. Both authorizers keep one; each
// adds what only it needs beside it.
struct InstallAuthorizationState {
  const core::NativeInstallRequestV1& request;
  const trust::WindowsHelperPolicy& policy;
  // The pipe server's pidfd and the session's measurement of its program, borrowed.
  int caller;
  trust::CallerProgramMeasurement& callerProgram;
  // The platform the authorization core installs for.
  std::string_view platform;
  ProtectedTransactionKind kind = ProtectedTransactionKind::directoryReplacement;
  // The row of the running step's own failure scope, none when the step reports its phase row alone.
  std::size_t* stepRow = nullptr;

  std::string target{};
  std::optional<transactions::PinnedDirectory> stage{};
  core::StageProvenance provenance{};
  std::string manifest{};
  std::optional<ReleaseDescriptor> descriptor{};
  std::optional<transactions::ArchiveRestageResult> archive{};
  std::optional<transactions::PayloadIdentity> expectedPayload{};
  std::unique_ptr<core::NativeInstallPreparedTransactionV1> transaction{};
};

// One step of an authorizer's order: the phase row it fails under, the row of its own inner scope
// (kNoStepRow: none) and what it does to the authorizer's context.
inline constexpr std::size_t kNoStepRow = 0;
template <class Context>
struct AuthorizationStep {
  std::size_t phaseRow;
  std::size_t stepRow;
  void (*run)(Context&);
};

// Runs `order` on `context` (an authorizer's context holding an InstallAuthorizationState `state`)
// and returns the transaction its last step prepared. A failing step reports its own row (if any), its
// phase row and `authorizationRow`, innermost first, and raises on.
template <class Context>
std::unique_ptr<core::NativeInstallPreparedTransactionV1> RunInstallAuthorization(
    Context& context, std::size_t authorizationRow, std::span<const AuthorizationStep<Context>> order) {
  core::FailureEventScope authorization(authorizationRow);
  core::FailureEventScope phase(order.front().phaseRow);
  for (const AuthorizationStep<Context>& step : order) {
    phase.row = step.phaseRow;
    std::optional<core::FailureEventScope> own;
    context.state.stepRow = nullptr;
    if (step.stepRow != kNoStepRow) {
      own.emplace(step.stepRow);
      context.state.stepRow = &own->row;
    }
    step.run(context);
  }
  return std::move(context.state.transaction);
}

// A step both authorizers take, run on the state of either's context.
template <void (*Step)(InstallAuthorizationState&), class Context>
void Shared(Context& context) {
  Step(context.state);
}

// The steps both authorizers share.
namespace authorization_step {

// Reports "staging path validation", then resolves the canonical target, pins the stage and refuses
// either inside the other.
void ResolvePaths(InstallAuthorizationState& state);
void BindCaller(InstallAuthorizationState& state);
void AuthorizeTarget(InstallAuthorizationState& state);
void ProveInstalledIdentity(InstallAuthorizationState& state);
void RequireCallerStage(InstallAuthorizationState& state);
void VerifyProvenance(InstallAuthorizationState& state);
void ReadManifest(InstallAuthorizationState& state);
// The signed descriptor, checked against the request, the provenance and the policy.
void BindDescriptor(InstallAuthorizationState& state);
// Restages the signed ZIP beside the target, removing the caller's stage where `authority` allows.
void RestageArchive(InstallAuthorizationState& state, transactions::RestageAuthority authority);
void ExpectPayload(InstallAuthorizationState& state);

}  // namespace authorization_step

// The parent directory of the absolute `path`; "/" for a child of the root.
std::string AuthorizationParentOf(const std::string& path);

}  // namespace hoistwarden::recovery
