/*
 * Reads the first frame of a connected pipe session under a deadline and routes it by content. A
 * frame with an "operation" member is decoded, bound to this session and answered with a status
 * frame, while other JSON objects start an install session. The routing works against
 * FirstRequestServices, and DispatchedRequestServices supplies the real recovery and install
 * calls. Failures are raised as exceptions and are not written to the pipe.
 */
#include "entry/first_request_dispatch.h"

#include <utility>

#include "core/native_install_wire_codec.h"
#include "entry/persistent_recovery_request.h"
#include "platform/clock.h"
#include "platform/process_exit_wait.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"
#include "recovery/pipe_session/windows_one_shot_pipe_channel.h"
#include "recovery/pipe_session/windows_one_shot_transport_error.h"
#include "recovery/resolution/persistent_transaction_query.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::entry {
namespace {

namespace operation = persistent_recovery_operation;
using recovery::NamedPipeTransportError;
using recovery::WindowsOneShotTransportError;

// The helper's own services for the first frame of one pipe session.
class DispatchedRequestServices final : public FirstRequestServices {
 public:
  explicit DispatchedRequestServices(DispatchedSession session) : session_(std::move(session)) {}

  // Builds its context from the session for this one call; the status goes back to
  // ServeFirstRequest, which encodes and writes it.
  core::NativeInstallTransactionStatusV1 queryTransaction(std::string_view transactionId) override {
    recovery::PersistentRecoveryContext context(session_.policy, session_.callerProcess,
                                                platform::CurrentSystemRoots());
    return recovery::QueryPersistentTransactionStatus(context, transactionId);
  }

  // The context and launcher are built from the caller's pidfd before the acknowledgement runs, so
  // before the wait for the caller's exit begins.
  void resolvePendingInstallAfterExit(
      std::string_view transactionId,
      const recovery::PendingRecoveryAcknowledgement& acknowledgement) override {
    recovery::PersistentRecoveryContext context(session_.policy, session_.callerProcess,
                                                platform::CurrentSystemRoots());
    trust::CallerTokenWindowsLauncher launcher(session_.callerProcess, session_.policy.portable());
    recovery::ResolvePendingInstallAfterExit(context, transactionId, acknowledgement, launcher,
                                             platform::SystemClock());
  }

  // Moves session_ away, so this must be the last use of the object; ServeFirstRequest returns
  // right after it.
  void startInstallSession(std::string firstFrame) override {
    StartDispatchedOneShotSession(std::move(session_), std::move(firstFrame));
  }

 private:
  DispatchedSession session_;
};

// Ties a well-formed request to this run: the nonce must equal the one on the command line, and
// both ids must equal the loaded policy's. Any mismatch gives the same message, which does not
// tell which of the three differed.
void RequireBinding(const PersistentRecoveryRequest& request, std::string_view nonce,
                    const trust::WindowsHelperPolicy& policy) {
  if (request.requestNonce != nonce || request.policyId != policy.texts().policyId ||
      request.packageId != policy.texts().applicationPackageId) {
    throw NamedPipeTransportError(core::persistent_recovery_message::kBindingChanged);
  }
}

}  // namespace

void ServeFirstRequest(core::NativeInstallWireChannelV1& channel, int callerProcess, std::string firstFrame,
                       std::string_view nonce, const trust::WindowsHelperPolicy& policy,
                       FirstRequestServices& services) {
  // The test parses the frame, so text that is not a JSON object already fails here and never
  // reaches the install session.
  if (!IsPersistentRecoveryRequestFrame(firstFrame)) {
    services.startInstallSession(std::move(firstFrame));
    return;
  }
  const PersistentRecoveryRequest request = DecodePersistentRecoveryRequest(firstFrame);
  RequireBinding(request, nonce, policy);
  // Refused only after decoding and binding, so a malformed or foreign request reports that error
  // first.
  if (request.operation == operation::kRecoverPendingInstall) {
    throw NamedPipeTransportError(core::persistent_recovery_message::kDirectRecoveryRefused);
  }
  if (request.operation == operation::kQueryTransaction) {
    channel.writeFrame(
        core::EncodeNativeInstallTransactionStatusV1(services.queryTransaction(request.transactionId)));
    return;
  }
  // The reply is passed as a callback because it must happen in the middle of the resolution:
  // status written, caller gone, then the changes. The channel is captured by reference and has to
  // outlive the call.
  services.resolvePendingInstallAfterExit(
      request.transactionId, [&channel, callerProcess](const core::NativeInstallTransactionStatusV1& status) {
        ReplyStatusThenAwaitCallerExit(channel, callerProcess, status);
      });
}

void ReplyStatusThenAwaitCallerExit(core::NativeInstallWireChannelV1& channel, int callerProcess,
                                    const core::NativeInstallTransactionStatusV1& status) {
  // Without a caller to wait for, the resolution could start while the application still runs.
  if (callerProcess < 0) {
    throw WindowsOneShotTransportError(dispatch_message::kCallerExitWaitFailed);
  }
  // Written before the wait, since a caller that holds out for its answer before ending would
  // otherwise never exit.
  channel.writeFrame(core::EncodeNativeInstallTransactionStatusV1(status));
  // The application may take as long as it likes to end: the resolution must not start before it has.
  platform::ProcessExitWait wait = platform::ProcessExitWait::timedOut;
  // Starting from timedOut forces the first wait. Each further timeout only starts another wait of
  // the maximum length; an exit or any other result leaves the loop, and the check below separates
  // the two.
  while (wait == platform::ProcessExitWait::timedOut) {
    wait = platform::WaitForProcessExit(callerProcess, platform::kMaximumWaitMilliseconds);
  }
  if (wait != platform::ProcessExitWait::exited) {
    throw WindowsOneShotTransportError(dispatch_message::kCallerExitWaitFailed);
  }
}

void DispatchFirstRequest(int pipe, int callerProcess, std::string_view nonce,
                          const trust::WindowsHelperPolicy& policy, const core::NativeInstallClock& clock,
                          std::int64_t firstFrameTimeoutMs, FirstRequestServices& services) {
  // An empty clock has to be caught before it is called below; a zero or negative timeout would
  // give a deadline that has already passed.
  if (!clock || firstFrameTimeoutMs <= 0) {
    throw WindowsOneShotTransportError(dispatch_message::kInvalidTiming);
  }
  // Read once, so that the sum checked for overflow is the very sum used as deadline: a reading of
  // 1000000 with a timeout of 90000 gives 1090000.
  const std::int64_t now = clock();
  if (!StartupDeadlineFits(now, firstFrameTimeoutMs)) {
    throw WindowsOneShotTransportError(dispatch_message::kDeadlineOverflow);
  }
  if (callerProcess < 0) {
    throw WindowsOneShotTransportError(core::dispatched_session_message::kCallerNotRetained);
  }
  recovery::WindowsOneShotPipeChannel channel(pipe, callerProcess, now + firstFrameTimeoutMs,
                                              platform::SystemClock());
  ServeFirstRequest(channel, callerProcess, channel.readFrame(), nonce, policy, services);
}

void DispatchFirstRequest(DispatchedSession session, std::string_view nonce) {
  // Everything the call below needs is taken out before the session is moved into the services.
  // The clock is copied because the move may empty the original; the policy reference names the
  // object outside the session and stays valid.
  const int pipe = session.pipe;
  const int callerProcess = session.callerProcess;
  const trust::WindowsHelperPolicy& policy = session.policy;
  const core::NativeInstallClock clock = session.clock;
  const std::int64_t timeoutMs = session.timeoutMs;
  DispatchedRequestServices services(std::move(session));
  DispatchFirstRequest(pipe, callerProcess, nonce, policy, clock, timeoutMs, services);
}

}  // namespace hoistwarden::entry
