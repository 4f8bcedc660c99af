#include "core/native_install_session_runner.h"

#include <memory>
#include <string>

#include "core/native_install_request_v1.h"
#include "core/native_install_session_error.h"
#include "core/native_install_wire_codec.h"
#include "core/native_install_wire_error.h"

namespace hoistwarden::core {
namespace {

// How far the conversation got, which decides the roll back.
enum class RunnerPhase { kReserved, kCommitAccepted, kCommitting };

void RollBack(NativeInstallSession& session, RunnerPhase phase) noexcept {
  try {
    if (phase == RunnerPhase::kReserved && session.state() == NativeInstallSessionState::kReserved) {
      session.cancelReserved();
    } else if (phase == RunnerPhase::kCommitAccepted &&
               session.state() == NativeInstallSessionState::kCommitAccepted) {
      session.cancelCommitAccepted();
    }
  } catch (...) {
    // The session is now failed; the first error, which the caller receives, says why the install
    // stopped, and the transaction's journal lets recovery finish the refused rollback.
  }
}

}  // namespace

void NativeInstallSessionRunner::run(NativeInstallWireChannelV1& channel, std::string_view requestText) {
  const NativeInstallRequestV1 request = DecodeNativeInstallRequestV1(requestText);
  const std::unique_ptr<NativeInstallCallerExitMonitorV1> monitor = monitorFactory_.create(request.caller);
  if (!monitor) throw NativeInstallSessionError(session_message::kMonitorUnavailable);

  const NativeInstallReadyV1 ready = session_.reserve(requestText);
  RunnerPhase phase = RunnerPhase::kReserved;
  try {
    channel.writeFrame(EncodeNativeInstallReadyV1(ready));
    // The command must arrive, and the caller exit, before the one expiry of the reservation.
    const std::string frame = channel.readFrame(ready.expiresAtUnixMilliseconds);
    const NativeInstallCommandV1 command = DecodeNativeInstallCommandV1(frame);
    if (command.operation == wire_operation::kCommitAfterExit) {
      const NativeInstallReadyV1 acknowledgement = session_.commitAfterExit(frame);
      phase = RunnerPhase::kCommitAccepted;
      channel.writeFrame(EncodeNativeInstallReadyV1(acknowledgement));
      monitor->waitForExit(ready.expiresAtUnixMilliseconds);
      phase = RunnerPhase::kCommitting;
      // The caller has exited: nobody reads the status.
      session_.executeCommit();
    } else if (command.operation == wire_operation::kCancelReservation) {
      channel.writeFrame(EncodeNativeInstallRecoveryResultV1(session_.cancelReservation(frame)));
    } else {
      ThrowNativeInstallWireError(wire_code::kUnsupportedOperation);
    }
  } catch (...) {
    RollBack(session_, phase);
    throw;
  }
}

}  // namespace hoistwarden::core
