/*
 * Drives one install transaction from request to commit or rollback, using the state field to
 * refuse calls made out of order. reserve decodes, authorizes and prepares, then stores a Ready
 * record; later commands must repeat that record's values before they take effect. commitAfterExit
 * only accepts the commit, and executeCommit then carries it out. The cancelling calls share
 * cancelInState. There is no locking, so calls on one session must not overlap.
 */
#include "core/native_install_session.h"

#include <limits>
#include <utility>

#include "core/native_install_request_v1.h"
#include "core/native_install_session_error.h"
#include "core/native_install_wire_codec.h"

namespace hoistwarden::core {
namespace {

[[noreturn]] void ThrowSessionError(std::string_view message) {
  throw NativeInstallSessionError(message);
}

}  // namespace

// The authorizer is held by reference and must outlive the session.
NativeInstallSession::NativeInstallSession(NativeInstallRequestAuthorizerV1& authorizer,
                                           NativeInstallReadyTokenSource tokenSource,
                                           NativeInstallSha256Function sha256, NativeInstallClock clock,
                                           std::int64_t reservationLifetimeMilliseconds)
    : authorizer_(authorizer),
      tokenSource_(std::move(tokenSource)),
      sha256_(std::move(sha256)),
      clock_(std::move(clock)),
      reservationLifetimeMilliseconds_(reservationLifetimeMilliseconds) {
  // The members are tested because the parameters have been moved from. A positive lifetime also
  // keeps the subtraction in the expiry check from overflowing.
  if (!tokenSource_ || !sha256_ || !clock_ || reservationLifetimeMilliseconds_ <= 0) {
    ThrowSessionError(session_message::kInvalidDependencies);
  }
}

NativeInstallSession::~NativeInstallSession() {
  // A session left in committing is not cancelled here, as its commit may have done part of its
  // work.
  if ((state_ == NativeInstallSessionState::kReserved ||
       state_ == NativeInstallSessionState::kCommitAccepted) &&
      transaction_) {
    try {
      transaction_->cancel();
    } catch (...) {
      // A destructor cannot report; the transaction's journal lets recovery finish the rollback.
    }
  }
}

// The state leaves new before any work starts, so a failed reserve cannot be repeated on the same
// session. On a throw, the state chosen by reserveInState stays.
NativeInstallReadyV1 NativeInstallSession::reserve(std::string_view requestText) {
  if (state_ != NativeInstallSessionState::kNew) ThrowSessionError(session_message::kInvalidState);
  state_ = NativeInstallSessionState::kReserving;
  reserveInState(requestText);
  state_ = NativeInstallSessionState::kReserved;
  return *reservation_;
}

void NativeInstallSession::reserveInState(std::string_view requestText) {
  bool prepared = false;
  try {
    const NativeInstallRequestV1 request = DecodeNativeInstallRequestV1(requestText);
    transaction_ = authorizer_.authorize(request);
    // A null transaction ends as cancelled, while one with another id ends as failed, because by
    // then the session holds it.
    if (!transaction_ || transaction_->transactionId() != request.transactionId) {
      ThrowSessionError(session_message::kAuthorizedBindingMismatch);
    }
    const std::string journal = transaction_->prepare();
    // Set only once prepare has returned; if prepare itself throws, the handler below does not
    // call cancel.
    prepared = true;
    const std::string journal_sha256 = sha256_(journal);
    const std::int64_t now = clock_();
    // Subtracting from the maximum avoids overflow in the sum. With a lifetime of 1000, the latest
    // accepted time is the maximum minus 1000, which expires exactly at the maximum.
    if (now < 0 || now > std::numeric_limits<std::int64_t>::max() - reservationLifetimeMilliseconds_) {
      ThrowSessionError(session_message::kExpiryOverflow);
    }
    reservation_ = NativeInstallReadyV1{kNativeInstallProtocolVersion,
                                        request.transactionId,
                                        tokenSource_(),
                                        journal_sha256,
                                        authorizer_.helperEndpointIdentitySha256(),
                                        now + reservationLifetimeMilliseconds_};
    // The encoded text is dropped. The call makes a Ready that the codec refuses fail here, where
    // the prepared transaction can still be rolled back.
    EncodeNativeInstallReadyV1(*reservation_);
  } catch (...) {
    if (!prepared) {
      // An unprepared transaction is never cancelled; holding one at all marks the failure.
      state_ = transaction_ ? NativeInstallSessionState::kFailed : NativeInstallSessionState::kCancelled;
      throw;
    }
    try {
      transaction_->cancel();
      state_ = NativeInstallSessionState::kCancelled;
    } catch (...) {
      // The first error says why the reservation failed; the refused rollback shows in the state.
      state_ = NativeInstallSessionState::kFailed;
    }
    // The inner handler has ended by now, so this rethrows the original error, not the one from
    // cancel.
    throw;
  }
}

// Needs a filled reservation_, which the callers ensure by checking for the reserved state first.
// A mismatch changes nothing, so the session stays reserved and can still take a correct command.
void NativeInstallSession::requireCommandBinding(const NativeInstallCommandV1& command,
                                                 std::string_view expectedOperation) const {
  const NativeInstallReadyV1& ready = *reservation_;
  if (command.operation != expectedOperation || command.protocolVersion != ready.protocolVersion ||
      command.transactionId != ready.transactionId || command.readyToken != ready.readyToken ||
      command.journalSha256 != ready.journalSha256 ||
      command.helperEndpointIdentitySha256 != ready.helperEndpointIdentitySha256) {
    ThrowSessionError(session_message::kReservationBindingMismatch);
  }
}

NativeInstallReadyV1 NativeInstallSession::commitAfterExit(std::string_view commandText) {
  if (state_ != NativeInstallSessionState::kReserved) ThrowSessionError(session_message::kInvalidState);
  requireCommandBinding(DecodeNativeInstallCommandV1(commandText), wire_operation::kCommitAfterExit);
  // A command read exactly at the expiry millisecond is still in time.
  if (reservation_->expiresAtUnixMilliseconds < clock_()) {
    try {
      cancelInState(NativeInstallSessionState::kReserved);
    } catch (...) {
      // The expiry is the cause; a refused rollback has already left the state failed.
    }
    ThrowSessionError(session_message::kExpiredBeforeCommit);
  }
  // The state moves on only after the transaction has accepted; if this throws, the session is
  // still reserved and can be cancelled.
  transaction_->acceptCommit();
  state_ = NativeInstallSessionState::kCommitAccepted;
  return *reservation_;
}

// The expiry is not checked, so a late cancel command still rolls back.
NativeInstallRecoveryResultV1 NativeInstallSession::cancelReservation(std::string_view commandText) {
  if (state_ != NativeInstallSessionState::kReserved) ThrowSessionError(session_message::kInvalidState);
  requireCommandBinding(DecodeNativeInstallCommandV1(commandText), wire_operation::kCancelReservation);
  return cancelInState(NativeInstallSessionState::kReserved);
}

NativeInstallTransactionStatusV1 NativeInstallSession::executeCommit() {
  if (state_ != NativeInstallSessionState::kCommitAccepted) ThrowSessionError(session_message::kInvalidState);
  // Set before the call so that a throwing commit leaves the session in a state that every later
  // operation refuses.
  state_ = NativeInstallSessionState::kCommitting;
  transaction_->commitAfterExit();
  state_ = NativeInstallSessionState::kCommitted;
  return {kNativeInstallProtocolVersion, reservation_->transactionId,
          std::string(wire_transaction_state::kCompleted), std::string(wire_result_code::kCompleted),
          reservation_->journalSha256};
}

// Takes no command and so checks no binding; the state is the only condition.
NativeInstallRecoveryResultV1 NativeInstallSession::cancelReserved() {
  return cancelInState(NativeInstallSessionState::kReserved);
}

NativeInstallRecoveryResultV1 NativeInstallSession::cancelCommitAccepted() {
  return cancelInState(NativeInstallSessionState::kCommitAccepted);
}

// Both states passed in are reached only after reservation_ is filled, so the result can be built
// from it. If cancel throws, the state becomes failed and neither a second call nor the destructor
// tries again.
NativeInstallRecoveryResultV1 NativeInstallSession::cancelInState(NativeInstallSessionState expected) {
  if (state_ != expected) ThrowSessionError(session_message::kInvalidState);
  state_ = NativeInstallSessionState::kCancelling;
  try {
    transaction_->cancel();
  } catch (...) {
    state_ = NativeInstallSessionState::kFailed;
    throw;
  }
  state_ = NativeInstallSessionState::kCancelled;
  return {kNativeInstallProtocolVersion, reservation_->transactionId,
          std::string(wire_result_code::kRolledBack), std::string(verified_outcome::kOldTarget),
          reservation_->journalSha256};
}

}  // namespace hoistwarden::core
