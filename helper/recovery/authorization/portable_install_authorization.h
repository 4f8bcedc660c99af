#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/native_install_request_v1.h"
#include "core/native_install_session_interfaces.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "transactions/archive_restage.h"
#include "transactions/payload_identity.h"
#include "trust/caller_program_measurement.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// What a same-user install request was authorized into: the canonical target, the restaged payload and
// the identity the payload must show once installed. The prepared transaction is built from it.
struct PortableDirectoryAuthorization {
  std::string target;
  transactions::ArchiveRestageResult restage;
  transactions::PayloadIdentity expectedPayload;
};

using PortablePreparedTransactionFactory =
    std::function<std::unique_ptr<core::NativeInstallPreparedTransactionV1>(
        PortableDirectoryAuthorization&&)>;

// The inputs of a same-user authorizer: a portable view, a caller (pidfd), and a recovery endpoint of the
// view's policy, package and helper; else NativeInstallAuthorizationError "portable named-pipe caller or
// policy is invalid".
void RequirePortableAuthorizerInputs(const trust::WindowsHelperPolicy& policy,
                                     const PortableRecoveryEndpoint& endpoint, int caller);

// Authorizes the replacement of the directory the caller runs from, which it may read and whose parent it
// may change, by the restaged payload of a signed ZIP, then hands the result to `prepare`. On the way the
// target's install identity marker is adopted from the stage when it lacks one. A failure reports, innermost
// first, the step's own row (30 to 46), its phase row (26 request, 27 caller, 28 target, 29 stage) and row
// 24; a failure of `prepare` reports row 25 first. Refusals raise NativeInstallAuthorizationError unless a
// called check raises its own error. `callerProgram` is the session's measurement of the caller's program.
std::unique_ptr<core::NativeInstallPreparedTransactionV1> AuthorizePortableDirectoryReplacement(
    const trust::WindowsHelperPolicy& policy, const PortableRecoveryEndpoint& endpoint, int caller,
    trust::CallerProgramMeasurement& callerProgram, const core::NativeInstallRequestV1& request,
    const PortablePreparedTransactionFactory& prepare);

}  // namespace hoistwarden::recovery
