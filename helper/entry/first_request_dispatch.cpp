#include "entry/first_request_dispatch.h"

#include <utility>

#include "core/native_install_wire_codec.h"
#include "entry/dispatched_one_shot_session.h"
#include "entry/persistent_recovery_request.h"
#include "platform/clock.h"
#include "platform/process_exit_wait.h"
#include "recovery/named_pipe_transport_error.h"
#include "recovery/persistent_transaction_index.h"
#include "recovery/persistent_transaction_query.h"
#include "recovery/windows_one_shot_pipe_channel.h"
#include "recovery/windows_one_shot_transport_error.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::entry {
namespace {

namespace operation = persistent_recovery_operation;
using recovery::NamedPipeTransportError;
using recovery::WindowsOneShotTransportError;

// The helper's own services for the first frame of one pipe session.
class DispatchedRequestServices final : public FirstRequestServices {
 public:
  DispatchedRequestServices(int pipe, std::int64_t callerProcessId, int callerProcess,
                            trust::CallerProgramMeasurement& callerProgram,
                            const trust::WindowsHelperPolicy& policy,
                            core::NativeInstallRequestAuthorizerV1& authorizer,
                            core::NativeInstallReadyTokenSource tokenSource,
                            core::NativeInstallSha256Function digest, core::NativeInstallClock clock,
                            std::int64_t readyLifetimeMs, std::int64_t timeoutMs)
      : pipe_(pipe),
        callerProcessId_(callerProcessId),
        callerProcess_(callerProcess),
        callerProgram_(callerProgram),
        policy_(policy),
        authorizer_(authorizer),
        tokenSource_(std::move(tokenSource)),
        digest_(std::move(digest)),
        clock_(std::move(clock)),
        readyLifetimeMs_(readyLifetimeMs),
        timeoutMs_(timeoutMs) {}

  core::NativeInstallTransactionStatusV1 queryTransaction(std::string_view transactionId) override {
    recovery::PersistentRecoveryContext context(policy_, callerProcess_, platform::CurrentSystemRoots());
    return recovery::QueryPersistentTransactionStatus(context, transactionId);
  }

  void resolvePendingInstallAfterExit(
      std::string_view transactionId,
      const recovery::PendingRecoveryAcknowledgement& acknowledgement) override {
    recovery::PersistentRecoveryContext context(policy_, callerProcess_, platform::CurrentSystemRoots());
    trust::CallerTokenWindowsLauncher launcher(callerProcess_, policy_.portable());
    recovery::ResolvePendingInstallAfterExit(context, transactionId, acknowledgement, launcher,
                                             platform::SystemClock());
  }

  void startInstallSession(std::string firstFrame) override {
    StartDispatchedOneShotSession(pipe_, callerProcessId_, callerProcess_, callerProgram_, policy_,
                                  authorizer_, std::move(tokenSource_), std::move(digest_), std::move(clock_),
                                  readyLifetimeMs_, timeoutMs_, std::move(firstFrame));
  }

 private:
  int pipe_;
  std::int64_t callerProcessId_;
  int callerProcess_;
  trust::CallerProgramMeasurement& callerProgram_;
  const trust::WindowsHelperPolicy& policy_;
  core::NativeInstallRequestAuthorizerV1& authorizer_;
  core::NativeInstallReadyTokenSource tokenSource_;
  core::NativeInstallSha256Function digest_;
  core::NativeInstallClock clock_;
  std::int64_t readyLifetimeMs_;
  std::int64_t timeoutMs_;
};

void RequireBinding(const PersistentRecoveryRequest& request, std::string_view nonce,
                    const trust::WindowsHelperPolicy& policy) {
  if (request.requestNonce != nonce || request.policyId != policy.texts().policyId ||
      request.packageId != policy.texts().applicationPackageId) {
    throw NamedPipeTransportError(persistent_recovery_message::kBindingChanged);
  }
}

}  // namespace

void ServeFirstRequest(core::NativeInstallWireChannelV1& channel, int callerProcess, std::string firstFrame,
                       std::string_view nonce, const trust::WindowsHelperPolicy& policy,
                       FirstRequestServices& services) {
  if (!IsPersistentRecoveryRequestFrame(firstFrame)) {
    services.startInstallSession(std::move(firstFrame));
    return;
  }
  const PersistentRecoveryRequest request = DecodePersistentRecoveryRequest(firstFrame);
  RequireBinding(request, nonce, policy);
  if (request.operation == operation::kRecoverPendingInstall) {
    throw NamedPipeTransportError(persistent_recovery_message::kDirectRecoveryRefused);
  }
  if (request.operation == operation::kQueryTransaction) {
    channel.writeFrame(
        core::EncodeNativeInstallTransactionStatusV1(services.queryTransaction(request.transactionId)));
    return;
  }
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
  channel.writeFrame(core::EncodeNativeInstallTransactionStatusV1(status));
  // The application may take as long as it likes to end: the resolution must not start before it has.
  platform::ProcessExitWait wait = platform::ProcessExitWait::timedOut;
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
  if (!clock || firstFrameTimeoutMs <= 0) {
    throw WindowsOneShotTransportError(dispatch_message::kInvalidTiming);
  }
  const std::int64_t now = clock();
  if (!StartupDeadlineFits(now, firstFrameTimeoutMs)) {
    throw WindowsOneShotTransportError(dispatch_message::kDeadlineOverflow);
  }
  if (callerProcess < 0) {
    throw WindowsOneShotTransportError(dispatched_session_message::kCallerNotRetained);
  }
  recovery::WindowsOneShotPipeChannel channel(pipe, callerProcess, now + firstFrameTimeoutMs,
                                              platform::SystemClock());
  ServeFirstRequest(channel, callerProcess, channel.readFrame(), nonce, policy, services);
}

void DispatchFirstRequest(int pipe, std::int64_t callerProcessId, int callerProcess,
                          trust::CallerProgramMeasurement& callerProgram, std::string_view nonce,
                          const trust::WindowsHelperPolicy& policy,
                          core::NativeInstallRequestAuthorizerV1& authorizer,
                          core::NativeInstallReadyTokenSource tokenSource,
                          core::NativeInstallSha256Function digest, core::NativeInstallClock clock,
                          std::int64_t readyLifetimeMs, std::int64_t firstFrameTimeoutMs) {
  const core::NativeInstallClock dispatchClock = clock;
  DispatchedRequestServices services(pipe, callerProcessId, callerProcess, callerProgram, policy, authorizer,
                                     std::move(tokenSource), std::move(digest), std::move(clock),
                                     readyLifetimeMs, firstFrameTimeoutMs);
  DispatchFirstRequest(pipe, callerProcess, nonce, policy, dispatchClock, firstFrameTimeoutMs, services);
}

}  // namespace hoistwarden::entry
