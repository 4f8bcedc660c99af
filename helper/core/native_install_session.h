#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/native_install_session_interfaces.h"
#include "core/native_install_wire_records.h"

namespace hoistwarden::core {

enum class NativeInstallSessionState : std::int32_t {
  kNew = 0,
  kReserving = 1,
  kReserved = 2,
  kCommitAccepted = 3,
  kCommitting = 4,
  kCancelling = 5,
  kCancelled = 6,
  kCommitted = 7,
  kFailed = 8
};

// A ready token: 43 characters of the base64url alphabet.
using NativeInstallReadyTokenSource = std::function<std::string()>;
// 64 lower-case hex digits of the SHA-256 of the given bytes.
using NativeInstallSha256Function = std::function<std::string(std::string_view)>;
// Now, in Unix milliseconds.
using NativeInstallClock = std::function<std::int64_t()>;

// The state machine of one install conversation: reserve a prepared transaction, then commit it
// after the caller's exit or cancel it. Each operation is valid in exactly one state; a session
// serves one conversation. Errors of the request, the wire codec, the authorizer and the
// transaction pass through unchanged; the session's own are NativeInstallSessionError.
class NativeInstallSession {
 public:
  NativeInstallSession(NativeInstallRequestAuthorizerV1& authorizer,
                       NativeInstallReadyTokenSource tokenSource, NativeInstallSha256Function sha256,
                       NativeInstallClock clock, std::int64_t reservationLifetimeMilliseconds);
  // Cancels a transaction still reserved or commit-accepted, ignoring its failure.
  ~NativeInstallSession();

  NativeInstallSession(const NativeInstallSession&) = delete;
  NativeInstallSession& operator=(const NativeInstallSession&) = delete;

  // Authorizes and prepares the request; the Ready to send. Rolls itself back on failure.
  NativeInstallReadyV1 reserve(std::string_view requestText);
  // Accepts a bound "commitAfterExit" command read no later than the expiry; the same Ready again.
  NativeInstallReadyV1 commitAfterExit(std::string_view commandText);
  // Cancels on a bound "cancelReservation" command.
  NativeInstallRecoveryResultV1 cancelReservation(std::string_view commandText);
  // Runs the install after the caller's exit. A failing commit leaves the state committing: the
  // transaction's journal and recovery take over, the session does not cancel.
  NativeInstallTransactionStatusV1 executeCommit();
  NativeInstallRecoveryResultV1 cancelReserved();
  NativeInstallRecoveryResultV1 cancelCommitAccepted();

  NativeInstallSessionState state() const noexcept { return state_; }

 private:
  void reserveInState(std::string_view requestText);
  void requireCommandBinding(const NativeInstallCommandV1& command, std::string_view expectedOperation) const;
  NativeInstallRecoveryResultV1 cancelInState(NativeInstallSessionState expected);

  NativeInstallRequestAuthorizerV1& authorizer_;
  NativeInstallReadyTokenSource tokenSource_;
  NativeInstallSha256Function sha256_;
  NativeInstallClock clock_;
  std::int64_t reservationLifetimeMilliseconds_;
  NativeInstallSessionState state_ = NativeInstallSessionState::kNew;
  std::unique_ptr<NativeInstallPreparedTransactionV1> transaction_;
  std::optional<NativeInstallReadyV1> reservation_;
};

}  // namespace hoistwarden::core
