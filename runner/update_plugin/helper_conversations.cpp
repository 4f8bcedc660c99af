#include "update_plugin/helper_conversations.h"

#include <chrono>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "core/native_install_wire_records.h"
#include "update_plugin/helper_wire_messages.h"
#include "update_plugin/transaction_status_reply.h"

namespace glowmere::runner {
namespace {

namespace core = hoistwarden::core;

std::int64_t NowUnixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string CommandFor(const core::NativeInstallReadyV1& ready, std::string_view operation) {
  return EncodeNativeInstallCommandV1({std::string(operation), core::kNativeInstallProtocolVersion,
                                       ready.transactionId, ready.readyToken, ready.journalSha256,
                                       ready.helperEndpointIdentitySha256});
}

[[noreturn]] void RejectConversation(const std::string& message) {
  throw PlatformFailure(verna_lift_error_code::kHelperRejected, message);
}

}  // namespace

void RunInstallConversation(HelperLink& helper, const std::string& transactionId,
                            const std::string& requestText) {
  helper.send(requestText);
  const std::string readyFrame = helper.receive();
  const core::NativeInstallReadyV1 ready = DecodeNativeInstallReadyV1(readyFrame);
  const bool ours = ready.transactionId == transactionId;
  if (!ours || ready.expiresAtUnixMilliseconds <= NowUnixMilliseconds()) {
    // The reservation is released at once rather than left to expire. A helper that has already
    // given up on it (its own reading of the expiry) has closed the pipe and nothing left to cancel.
    helper.trySend(CommandFor(ready, core::wire_operation::kCancelReservation));
    RejectConversation(ours ? "The install helper's reservation has already expired."
                            : "The install helper reserved another transaction.");
  }
  helper.send(CommandFor(ready, core::wire_operation::kCommitAfterExit));
  if (helper.receive() != readyFrame) {
    // The helper accepted a commit but acknowledged another reservation. It cannot be cancelled now:
    // since this process does not exit, the helper rolls back at the expiry on its own.
    helper.leaveRunning();
    RejectConversation("The install helper acknowledged another reservation than the one committed.");
  }
  helper.leaveRunning();
}

ChannelValue RunStatusConversation(HelperLink& helper, const PersistentRecoveryRequest& request) {
  helper.send(EncodePersistentRecoveryRequest(request));
  // From here on the helper waits for this process to exit, whatever it answers.
  if (request.operation == recovery_operation::kResolvePendingInstallAfterExit) helper.leaveRunning();
  const std::string frame = helper.receive();
  const core::NativeInstallTransactionStatusV1 status = DecodeNativeInstallTransactionStatusV1(frame);
  if (status.transactionId != request.transactionId) {
    throw PlatformFailure(verna_lift_error_code::kInvalidHelperStatus,
                          "The install helper answered for another transaction.");
  }
  return TransactionStatusReply(status, frame);
}

}  // namespace glowmere::runner
