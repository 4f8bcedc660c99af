#pragma once

#include <memory>
#include <string>

#include "core/native_install_session_interfaces.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "trust/caller_program_measurement.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// Authorizes the one install request of a same-user pipe session into a portable directory prepared
// transaction (see AuthorizePortableDirectoryReplacement for the checks and their event rows). The caller's
// pidfd and the session's measurement of its program are borrowed; the pipe session outlives this object.
// Construction refuses a view that is not portable, no caller, or an endpoint of another policy, package or
// helper with NativeInstallAuthorizationError "portable named-pipe caller or policy is invalid".
class WindowsPortableInstallAuthorizer final : public core::NativeInstallRequestAuthorizerV1 {
 public:
  WindowsPortableInstallAuthorizer(trust::WindowsHelperPolicy policy, PortableRecoveryEndpoint endpoint,
                                   int caller, trust::CallerProgramMeasurement& callerProgram);

  const std::string& helperEndpointIdentitySha256() const override { return policy_.helperSha256(); }
  std::unique_ptr<core::NativeInstallPreparedTransactionV1> authorize(
      const core::NativeInstallRequestV1& request) override;

 private:
  trust::WindowsHelperPolicy policy_;
  PortableRecoveryEndpoint endpoint_;
  int caller_;
  trust::CallerProgramMeasurement& callerProgram_;
};

}  // namespace hoistwarden::recovery
