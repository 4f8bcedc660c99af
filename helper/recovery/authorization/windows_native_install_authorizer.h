#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/native_install_authorization.h"
#include "core/native_install_session_interfaces.h"
#include "recovery/authorization/install_authorization_pipeline.h"
#include "trust/caller_program_measurement.h"
#include "trust/protected_helper_endpoint_record.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

namespace protected_authorizer_message {
inline constexpr std::string_view kCallerInvalid = "named-pipe caller process is invalid";
inline constexpr std::string_view kExceedsPolicy =
    "protected Windows transaction exceeds sealed policy authority";
inline constexpr std::string_view kKindInvalid = "protected Windows provider transaction kind is invalid";
inline constexpr std::string_view kPathsOverlap = kPathsOverlapMessage;
inline constexpr std::string_view kInstallerDescriptorRequired =
    "protected Windows Inno requires a signed installer descriptor";
inline constexpr std::string_view kZipDescriptorRequired =
    "directory replacement requires a signed Windows ZIP descriptor";
inline constexpr std::string_view kInnoExecutableChanged = "protected Inno executable authority changed";
}  // namespace protected_authorizer_message

// Event rows of a protected authorization: the outer row, then one row per phase.
namespace protected_authorizer_row {
inline constexpr std::size_t kAuthorization = 47;
inline constexpr std::size_t kRequestValidation = 48;
inline constexpr std::size_t kTargetAuthority = 49;
inline constexpr std::size_t kStageAuthorization = 50;
inline constexpr std::size_t kPayloadPreparation = 51;
inline constexpr std::size_t kTransactionConstruction = 52;
}  // namespace protected_authorizer_row

// The staged installer the installer hand-off restages.
inline constexpr std::string_view kStagedInstallerName = "installer.exe";

// The kind of a request that the privileged policy allows for an application directory.
ProtectedTransactionKind RequireProtectedTransactionKind(const core::NativeInstallRequestV1& request,
                                                         const trust::WindowsHelperPolicy& policy);

// Authorizes one machine-wide install request of a protected pipe session into the prepared transaction
// that can do that install and nothing else: a directory replacement by a restaged signed ZIP, or a run
// of a restaged signed vendor installer. Nothing in the target changes here; the restaged copies beside
// it are the only files made. `platform` is the platform this build installs for (the build's constant
// in production): the route table decides what it may install, so on "linux" no installer request
// passes the authorization core. The caller's pidfd and the session's measurement of its program are
// borrowed; the pipe session outlives this object.
// Refusals raise NativeInstallAuthorizationError (or the called check's own error) and report the
// phase's event row, then row 47.
class WindowsNativeInstallAuthorizer final : public core::NativeInstallRequestAuthorizerV1 {
 public:
  WindowsNativeInstallAuthorizer(trust::WindowsHelperPolicy policy,
                                 trust::ProtectedHelperEndpointRecord endpoint, int caller,
                                 trust::CallerProgramMeasurement& callerProgram,
                                 std::string platform = std::string(core::kNativeInstallPlatform));

  const std::string& helperEndpointIdentitySha256() const override { return policy_.helperSha256(); }
  std::unique_ptr<core::NativeInstallPreparedTransactionV1> authorize(
      const core::NativeInstallRequestV1& request) override;

 private:
  trust::WindowsHelperPolicy policy_;
  trust::ProtectedHelperEndpointRecord endpoint_;
  int caller_;
  trust::CallerProgramMeasurement& callerProgram_;
  std::string platform_;
};

}  // namespace hoistwarden::recovery
