#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/native_install_session.h"
#include "core/native_install_session_interfaces.h"
#include "core/native_install_wire_records.h"
#include "entry/dispatched_one_shot_session.h"
#include "recovery/resolution/pending_install_resolution.h"
#include "trust/caller_program_measurement.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::entry {

// Every message of the dispatch, shared by the code and its tests (raised as
// WindowsOneShotTransportError; a missing caller handle raises
// core::dispatched_session_message::kCallerNotRetained).
namespace dispatch_message {
inline constexpr std::string_view kInvalidTiming = "invalid helper dispatch timing dependencies";
inline constexpr std::string_view kDeadlineOverflow = "helper dispatch deadline overflow";
inline constexpr std::string_view kCallerExitWaitFailed = "pending recovery caller exit wait failed";
}  // namespace dispatch_message

// What a served first frame leads to: the helper's own recovery services and install session
// (DispatchedRequestServices) in production, a recording stand-in in tests.
class FirstRequestServices {
 public:
  virtual ~FirstRequestServices() = default;
  virtual core::NativeInstallTransactionStatusV1 queryTransaction(std::string_view transactionId) = 0;
  // Calls `acknowledgement` once with the status before it resolves.
  virtual void resolvePendingInstallAfterExit(
      std::string_view transactionId, const recovery::PendingRecoveryAcknowledgement& acknowledgement) = 0;
  // Hands an install request, the first frame, to the one-shot session.
  virtual void startInstallSession(std::string firstFrame) = 0;
};

// Serves the first frame of a pipe session. A recovery request is decoded, bound to the command line's
// nonce and the policy's ids, refused for "recoverPendingInstall", and answered with one status frame on
// `channel` ("resolvePendingInstallAfterExit" through ReplyStatusThenAwaitCallerExit on
// `callerProcess`); anything else goes to the install session. A frame that is no JSON object raises
// its JsonError; nothing is written for any failure.
void ServeFirstRequest(core::NativeInstallWireChannelV1& channel, int callerProcess, std::string firstFrame,
                       std::string_view nonce, const trust::WindowsHelperPolicy& policy,
                       FirstRequestServices& services);

// Writes the status as one frame, then waits without any time limit for the caller (a pidfd) to exit;
// a wait that ends otherwise raises "pending recovery caller exit wait failed".
void ReplyStatusThenAwaitCallerExit(core::NativeInstallWireChannelV1& channel, int callerProcess,
                                    const core::NativeInstallTransactionStatusV1& status);

// Reads the first frame of the connected pipe session `session` before its clock reading plus its
// `timeoutMs` and serves it with the helper's own services: the recovery operations on a context of the
// policy and the caller (which measures the caller's program once for them), an install request in
// StartDispatchedOneShotSession of `session`. `nonce` is the command line's.
// Raises WindowsOneShotTransportError for missing timing, an overflowing deadline or no caller handle;
// the channel's, codec's and services' errors pass through.
void DispatchFirstRequest(DispatchedSession session, std::string_view nonce);

// DispatchFirstRequest with the given services in place of the helper's own.
void DispatchFirstRequest(int pipe, int callerProcess, std::string_view nonce,
                          const trust::WindowsHelperPolicy& policy, const core::NativeInstallClock& clock,
                          std::int64_t firstFrameTimeoutMs, FirstRequestServices& services);

}  // namespace hoistwarden::entry
