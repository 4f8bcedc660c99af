/*
 * Runs the same-user install session from pipe connection to first-frame dispatch.
 * RunPortablePipeSession connects and identifies the caller, then calls back into
 * RunPortableInstallSession, which loads the policy, prepares the recovery endpoint and hands a
 * filled DispatchedSession to DispatchFirstRequest. A phase variable owned by RunPortablePipeMode
 * is advanced along the way, so that its handler can pick the event for the step that failed.
 */
#include <exception>
#include <utility>

#include "core/helper_event.h"
#include "entry/first_request_dispatch.h"
#include "entry/helper_modes.h"
#include "entry/install_session_timing.h"
#include "platform/file_handle.h"
#include "recovery/authorization/windows_portable_install_authorizer.h"
#include "recovery/pipe_session/one_shot_pipe_session.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "recovery/portable_recovery/stable_copy_preparation.h"
#include "trust/helper_policy_services.h"
#include "trust/portable_helper_policy_load.h"

namespace hoistwarden::entry {
namespace {

// How far a portable session came; selects its failure event. Before the runner (naming, connection,
// peer checks) nothing is reported: those steps report nothing of their own either.
enum PortableSessionPhase : std::int32_t {
  kBeforeSession = 0,
  kPolicyLoad = 1,
  kRecoveryEndpoint = 2,
  kSession = 3,
};

// Passed to ReportHelperEvent, one for each phase after kBeforeSession.
constexpr std::size_t kBootstrapFailure = 17;
constexpr std::size_t kRecoveryHostFailure = 18;
constexpr std::size_t kSessionFailure = 19;

void RunPortableInstallSession(std::int32_t& phase, const std::string& nonce, int pipe,
                               std::int64_t callerProcessId, int callerProcess) {
  // Each phase is set before its step starts, so an exception from the step is charged to it and
  // not to the one before.
  phase = kPolicyLoad;
  trust::TrustedPortableHelperPolicy loaded = trust::LoadPortableHelperPolicy(callerProcess);
  phase = kRecoveryEndpoint;
  // Declared outside the block because the authorizer needs it after the two file handles have
  // closed.
  recovery::PortableRecoveryEndpoint endpoint;
  {
    // The stable copy is made from the very files the policy load holds; they close once it is made.
    const platform::FileHandle helper(std::move(loaded.helperHandle));
    const platform::FileHandle policy(std::move(loaded.policyHandle));
    // Only the two handles were moved out of `loaded`; its policy and helper identity are still
    // intact and are read here and below.
    endpoint = recovery::PreparePortableRecoveryEndpoint(loaded.policy, loaded.helperIdentity, helper, policy,
                                                         callerProcess);
  }
  phase = kSession;
  core::ReportHelperEvent(core::helper_event_row::kHelperScheduled);
  // The caller's program is hashed once for the session; every later check of it re-matches that file.
  trust::CallerProgramMeasurement callerProgram;
  // Built on the same measurement object that the session receives below, which is what makes them
  // share one hash. As locals, policy, endpoint, measurement and authorizer all outlive the
  // dispatch, which holds references to them.
  recovery::WindowsPortableInstallAuthorizer authorizer(loaded.policy, endpoint, callerProcess,
                                                        callerProgram);
  // The initializers must keep the member order of DispatchedSession. With these timings the first
  // frame has 90 seconds to arrive and a Ready lasts 5 minutes.
  DispatchFirstRequest({.pipe = pipe,
                        .callerProcessId = callerProcessId,
                        .callerProcess = callerProcess,
                        .callerProgram = callerProgram,
                        .policy = loaded.policy,
                        .authorizer = authorizer,
                        .tokenSource = trust::GenerateSecureReadyToken,
                        .digest = trust::Sha256Hex,
                        .clock = trust::CurrentUnixTimeMilliseconds,
                        .readyLifetimeMs = kReadyLifetimeMilliseconds,
                        .timeoutMs = kPortableFirstFrameTimeoutMilliseconds},
                       nonce);
}

void ReportPortableSessionFailure(std::int32_t phase) {
  switch (phase) {
    case kPolicyLoad:
      core::ReportHelperEvent(kBootstrapFailure);
      break;
    case kRecoveryEndpoint:
      core::ReportHelperEvent(kRecoveryHostFailure);
      break;
    case kSession:
      core::ReportHelperEvent(kSessionFailure);
      break;
    // Reached for kBeforeSession, which reports no event.
    default:
      break;
  }
}

}  // namespace

int RunPortablePipeMode(std::string_view pipe, const std::string& nonce) {
  std::int32_t phase = kBeforeSession;
  try {
    return recovery::RunPortablePipeSession(
        pipe, nonce, recovery::kPortablePipeConnectTimeout,
        [&](int connected, std::int64_t callerProcessId, int callerProcess) {
          // Takes the phase by reference, so the handler below sees the last value set before the
          // exception.
          RunPortableInstallSession(phase, nonce, connected, callerProcessId, callerProcess);
        },
        platform::SystemClock());
  } catch (const std::exception&) {
    ReportPortableSessionFailure(phase);
    // Rethrown after the event so that RunGuardedBody still turns the failure into exit code 5.
    throw;
  }
}

}  // namespace hoistwarden::entry
