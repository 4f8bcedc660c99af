#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hoistwarden::recovery {

// The durable memory of one install transaction: who executes it, who asked for it, which journal it
// is bound to, where the target lies, how far it got, which outcome was verified and whether the
// application is still to be relaunched. Its text is the index's `Record` value.
struct PersistentTransactionRecord {
  std::int64_t schemaVersion = 4;  // 3 is read, only 4 is written
  std::string transactionId;
  std::string transactionKind;  // "directoryReplace" or "windowsInno"
  std::string policyId;
  std::string packageId;
  std::string helperEndpointIdentitySha256;
  std::uint64_t executorProcessId = 0;  // 1 to 4294967295
  std::int64_t executorProcessStartIdentity = 0;
  std::uint64_t callerProcessId = 0;
  std::int64_t callerProcessStartIdentity = 0;
  std::string recoveryReadyNonce;
  // An absolute POSIX path, equal to its lexically normal form, with a non-empty last component.
  std::string targetPathHint;
  std::string recordState;
  std::string verifiedOutcome;
  std::string relaunchState;
  std::string journalCanonical;
  std::string journalSha256;

  friend bool operator==(const PersistentTransactionRecord&, const PersistentTransactionRecord&) = default;
};

// Every member of a schema 4 record; schema 3 lacks "transactionKind".
inline constexpr std::array<std::string_view, 17> kPersistentRecordMembers = {"callerProcessId",
                                                                              "callerProcessStartIdentity",
                                                                              "executorProcessId",
                                                                              "executorProcessStartIdentity",
                                                                              "helperEndpointIdentitySha256",
                                                                              "journalCanonical",
                                                                              "journalSha256",
                                                                              "packageId",
                                                                              "policyId",
                                                                              "recordState",
                                                                              "recoveryReadyNonce",
                                                                              "relaunchState",
                                                                              "schemaVersion",
                                                                              "targetPathHint",
                                                                              "transactionId",
                                                                              "transactionKind",
                                                                              "verifiedOutcome"};

namespace transaction_kind {
inline constexpr std::string_view kDirectoryReplace = "directoryReplace";
inline constexpr std::string_view kWindowsInno = "windowsInno";
}  // namespace transaction_kind

namespace record_state {
inline constexpr std::string_view kPreparing = "preparing";
inline constexpr std::string_view kPrepared = "prepared";
inline constexpr std::string_view kCommitAccepted = "commitAccepted";
inline constexpr std::string_view kCancelling = "cancelling";
inline constexpr std::string_view kCompletedCleanupPending = "completedCleanupPending";
inline constexpr std::string_view kRolledBackCleanupPending = "rolledBackCleanupPending";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kRolledBack = "rolledBack";
inline constexpr std::string_view kManualActionRequired = "manualActionRequired";
inline constexpr std::array<std::string_view, 9> kAll = {kPreparing,
                                                         kPrepared,
                                                         kCommitAccepted,
                                                         kCancelling,
                                                         kCompletedCleanupPending,
                                                         kRolledBackCleanupPending,
                                                         kCompleted,
                                                         kRolledBack,
                                                         kManualActionRequired};
}  // namespace record_state

namespace verified_outcome {
inline constexpr std::string_view kNone = "none";
inline constexpr std::string_view kNewTarget = "newTarget";
inline constexpr std::string_view kOldTarget = "oldTarget";
}  // namespace verified_outcome

namespace relaunch_state {
inline constexpr std::string_view kNotRequested = "notRequested";
inline constexpr std::string_view kLaunchPending = "launchPending";
inline constexpr std::string_view kLaunchAttempting = "launchAttempting";
inline constexpr std::string_view kLaunched = "launched";
inline constexpr std::string_view kLaunchFailed = "launchFailed";
inline constexpr std::array<std::string_view, 5> kAll = {kNotRequested, kLaunchPending, kLaunchAttempting,
                                                         kLaunched, kLaunchFailed};
}  // namespace relaunch_state

// "completed", "rolledBack" and "manualActionRequired" never change.
bool IsTerminalRecordState(std::string_view state) noexcept;

// Whether `path` is an absolute POSIX path equal to its lexically normal form (no "." or ".."
// component, no doubled or trailing "/") with a non-empty last component. Compared exactly.
bool IsPersistentTargetPathHint(std::string_view path);

// A record whose journal binding a decode verified, with the check's answer ("relaunch wanted"). The
// check reads nothing but the record's transaction id and kind, package id, executor, target path hint,
// journal and journal digest, so a record with the same values of these has the same answer.
struct VerifiedJournalBinding {
  PersistentTransactionRecord record;
  bool relaunchWanted = false;
};

// The canonical JSON text of a valid record; every rule is checked in a fixed order and the first
// that fails raises its message. With `verified`, a record whose journal binding values are those of
// the verified record takes its answer instead of parsing the journal again.
std::string EncodePersistentTransactionRecord(const PersistentTransactionRecord& record,
                                              const VerifiedJournalBinding* verified = nullptr);

// The record of a stored text, refused unless it is the exact text the encoder makes of it. With
// `verified`, also gives the record with its journal binding's answer.
PersistentTransactionRecord DecodePersistentTransactionRecord(std::string_view text,
                                                              VerifiedJournalBinding* verified = nullptr);

// Checks the record's journal against the record and returns whether the application is to be
// relaunched after the install ("relaunch wanted").
bool VerifyPersistentJournalBinding(const PersistentTransactionRecord& record);

}  // namespace hoistwarden::recovery
