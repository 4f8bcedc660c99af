/*
 * Serves one protected install session over a pipe. RunProtectedPipeMode gives
 * RunProtectedPipeSession a callback that receives the connected descriptor together with the
 * caller's process id and process handle. The callback loads the policy for that caller, removes
 * persistent index leftovers, builds the authorizer and hands everything, with the nonce, to
 * DispatchFirstRequest.
 */
#include "core/helper_event.h"
#include "entry/first_request_dispatch.h"
#include "entry/helper_modes.h"
#include "entry/install_session_timing.h"
#include "recovery/authorization/windows_native_install_authorizer.h"
#include "recovery/persistent_records/persistent_index_leftovers.h"
#include "recovery/pipe_session/one_shot_pipe_session.h"
#include "trust/helper_policy_services.h"
#include "trust/protected_helper_policy_load.h"

namespace hoistwarden::entry {
namespace {

void RunProtectedInstallSession(const std::string& nonce, std::string_view installPlatform, int pipe,
                                std::int64_t callerProcessId, int callerProcess) {
  // Policy and endpoint come from this one load, so the authorizer and the dispatcher below work
  // from the same policy.
  const trust::TrustedProtectedHelperPolicy trusted =
      trust::LoadProtectedHelperPolicyForPipeCaller(callerProcess);
  core::ReportHelperEvent(core::helper_event_row::kHelperScheduled);
  recovery::RemoveAndLogPersistentIndexLeftovers(platform::CurrentSystemRoots());
  // The caller's program is hashed once for the session; every later check of it re-matches that file.
  trust::CallerProgramMeasurement callerProgram;
  // Declared after the measurement it is given, so it is destroyed before it.
  recovery::WindowsNativeInstallAuthorizer authorizer(trusted.policy, trusted.endpoint, callerProcess,
                                                      callerProgram, std::string(installPlatform));
  DispatchFirstRequest({.pipe = pipe,
                        .callerProcessId = callerProcessId,
                        .callerProcess = callerProcess,
                        .callerProgram = callerProgram,
                        .policy = trusted.policy,
                        .authorizer = authorizer,
                        .tokenSource = trust::GenerateSecureReadyToken,
                        .digest = trust::Sha256Hex,
                        .clock = trust::CurrentUnixTimeMilliseconds,
                        .readyLifetimeMs = kReadyLifetimeMilliseconds,
                        .timeoutMs = kProtectedFirstFrameTimeoutMilliseconds},
                       nonce);
}

}  // namespace

int RunProtectedPipeMode(std::string_view pipe, const std::string& nonce, std::string_view installPlatform) {
  // The nonce is captured by reference and the platform as a view, so the callback must run while
  // the caller's strings still live.
  return recovery::RunProtectedPipeSession(
      pipe, nonce, recovery::kProtectedPipeConnectTimeout,
      [&nonce, installPlatform](int connected, std::int64_t callerProcessId, int callerProcess) {
        RunProtectedInstallSession(nonce, installPlatform, connected, callerProcessId, callerProcess);
      },
      platform::SystemClock());
}

}  // namespace hoistwarden::entry
