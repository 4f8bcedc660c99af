/*
 * Defines the vocabulary and the plain records of the install conversation. A caller's command
 * answers a Ready and repeats its token and digests; the helper replies with the same Ready or a
 * recovery result. The records hold whatever they are given: the codec's validators enforce the
 * rules, using the word lists and membership functions declared here.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hoistwarden::core {

// The protocol version every wire message carries.
inline constexpr std::int64_t kNativeInstallProtocolVersion = 1;

// Operations of a command.
namespace wire_operation {
// The command validator and the runner's branches both compare with these constants, so a new
// operation has to be added in both places.
inline constexpr std::string_view kCommitAfterExit = "commitAfterExit";
inline constexpr std::string_view kCancelReservation = "cancelReservation";
}  // namespace wire_operation

// `NativeInstallWireTransactionState`: the states a status message may report.
namespace wire_transaction_state {
inline constexpr std::string_view kPrepared = "prepared";
inline constexpr std::string_view kBackupCreated = "backupCreated";
inline constexpr std::string_view kTargetActivated = "targetActivated";
inline constexpr std::string_view kManagerStarted = "managerStarted";
inline constexpr std::string_view kVerificationPending = "verificationPending";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kRolledBack = "rolledBack";
inline constexpr std::string_view kManualActionRequired = "manualActionRequired";
// The validator accepts exactly these entries, so a new state needs a constant, an entry here and
// a larger size. A size larger than the number of entries would still compile and leave empty
// views at the end, which would match an empty text.
inline constexpr std::array<std::string_view, 8> kAll = {
    kPrepared,  kBackupCreated, kTargetActivated,     kManagerStarted, kVerificationPending,
    kCompleted, kRolledBack,    kManualActionRequired};
}  // namespace wire_transaction_state

// `NativeInstallResultCode`: the outcome of an install as the caller sees it.
namespace wire_result_code {
inline constexpr std::string_view kHelperUnavailable = "helperUnavailable";
inline constexpr std::string_view kHelperTrustFailure = "helperTrustFailure";
inline constexpr std::string_view kAuthorizationDenied = "authorizationDenied";
inline constexpr std::string_view kTargetValidationFailure = "targetValidationFailure";
inline constexpr std::string_view kStageProvenanceFailure = "stageProvenanceFailure";
inline constexpr std::string_view kTransactionBusy = "transactionBusy";
inline constexpr std::string_view kJournalCorrupt = "journalCorrupt";
inline constexpr std::string_view kRecoveryRequired = "recoveryRequired";
// Spelled like the state of the same name but part of another list. A status with this result code
// must also have the rolled-back state, and a recovery result must have the old target.
inline constexpr std::string_view kRolledBack = "rolledBack";
inline constexpr std::string_view kExternalManagerPending = "externalManagerPending";
inline constexpr std::string_view kManualActionRequired = "manualActionRequired";
inline constexpr std::string_view kPackageManagerFailure = "packageManagerFailure";
inline constexpr std::string_view kRelaunchFailure = "relaunchFailure";
// Requires the completed state in a status and the new target in a recovery result.
inline constexpr std::string_view kCompleted = "completed";
// Membership is all that counts; the order of the entries has no effect.
inline constexpr std::array<std::string_view, 14> kAll = {kHelperUnavailable,
                                                          kHelperTrustFailure,
                                                          kAuthorizationDenied,
                                                          kTargetValidationFailure,
                                                          kStageProvenanceFailure,
                                                          kTransactionBusy,
                                                          kJournalCorrupt,
                                                          kRecoveryRequired,
                                                          kRolledBack,
                                                          kExternalManagerPending,
                                                          kManualActionRequired,
                                                          kPackageManagerFailure,
                                                          kRelaunchFailure,
                                                          kCompleted};
}  // namespace wire_result_code

// `VerifiedOutcome`: which target a recovery found in place.
namespace verified_outcome {
// Valid with every result code except "completed" and "rolledBack", which each demand a particular
// target.
inline constexpr std::string_view kNone = "none";
inline constexpr std::string_view kNewTarget = "newTarget";
inline constexpr std::string_view kOldTarget = "oldTarget";
inline constexpr std::array<std::string_view, 3> kAll = {kNone, kNewTarget, kOldTarget};
}  // namespace verified_outcome

// These three compare exactly, including case: "Completed" is not a member.
bool IsNativeInstallWireTransactionState(std::string_view text) noexcept;
bool IsNativeInstallResultCode(std::string_view text) noexcept;
bool IsVerifiedOutcome(std::string_view text) noexcept;

// Caller to helper: commit after the caller's exit, or cancel the reservation.
struct NativeInstallCommandV1 {
  // Holds one of the two `wire_operation` words once validated.
  std::string operation;
  // The default 0 is no supported version, so a record whose version was never set fails
  // validation.
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  // Must have the form of a base64url nonce.
  std::string readyToken;
  // A SHA-256 as 64 lower-case hex digits; upper-case digits are refused.
  std::string journalSha256;
  std::string helperEndpointIdentitySha256;

  // Compares member by member, so two commands are equal only if operation, version, id, token and
  // both digests agree.
  bool operator==(const NativeInstallCommandV1&) const = default;
};

// Helper to caller: the reservation of a prepared install, valid until its expiry.
struct NativeInstallReadyV1 {
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  std::string readyToken;
  // Digest of the journal text that preparing the transaction returned, which ties the Ready to
  // that journal.
  std::string journalSha256;
  std::string helperEndpointIdentitySha256;
  // One deadline for two waits: the runner passes it both to the read of the command and to the
  // wait for the caller's exit. Time spent on the first is therefore missing from the second.
  std::int64_t expiresAtUnixMilliseconds = 0;

  bool operator==(const NativeInstallReadyV1&) const = default;
};

// Helper to caller: where a transaction stands.
struct NativeInstallTransactionStatusV1 {
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  // One of `wire_transaction_state`, limited further by the result code below.
  std::string state;
  std::string resultCode;
  std::string journalSha256;

  bool operator==(const NativeInstallTransactionStatusV1&) const = default;
};

// Helper to caller: the answer to a cancellation.
struct NativeInstallRecoveryResultV1 {
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  std::string resultCode;
  // One of `verified_outcome`; the validator checks it together with the result code.
  std::string verifiedOutcome;
  std::string journalSha256;

  bool operator==(const NativeInstallRecoveryResultV1&) const = default;
};

}  // namespace hoistwarden::core
