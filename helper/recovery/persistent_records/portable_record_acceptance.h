#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "recovery/portable_store/two_slot_durable_file.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// What the per-user store accepts of transaction records and resolver claims: the validators of one
// slot's text and the pair decisions (may the second value follow the first), each bound to the store's
// policy and one transaction id. The store is stricter than the formats: only schema 4 records of kind
// "directoryReplace" whose policy, package and helper digest are the store's own. Refusals are the
// index errors (portable_transaction_index_error.h) and the JSON and journal readers' own errors.

// The parts of a record that the pair decision compares: the canonical text of every member but the
// three that may change, and those three.
struct PortableRecordSummary {
  std::string fixedText;
  std::string recordState;
  std::string verifiedOutcome;
  std::string relaunchState;
};

// The parts of a claim: who it binds (caller and transaction), who holds it, and its state.
struct PortableClaimSummary {
  std::string bindingText;
  std::string claimText;
  std::string state;
};

enum class PortableRecoveryCallerClass : std::int32_t {
  sealedApplication = 0,         // the application the policy seals by digest
  expectedPayload = 1,           // the new payload the transaction installs
  notTransactionGeneration = 2,  // anything else
};

void ValidatePortableTransactionRecord(const trust::WindowsHelperPolicy& policy,
                                       std::string_view transactionId, std::string_view text);
void ValidatePortableResolverClaim(std::string_view transactionId, std::string_view text);

// Both summaries expect a text that passed its validator.
PortableRecordSummary SummarizePortableRecord(std::string_view text);
PortableClaimSummary SummarizePortableClaim(std::string_view text);

// Whether a relaunch state may follow another within one record state.
bool IsRelaunchStateSuccessor(std::string_view recordState, std::string_view from, std::string_view to);

// Validate both texts (their errors propagate), then decide.
WindowsPortableValidPairDecision DecidePortableRecordPair(const trust::WindowsHelperPolicy& policy,
                                                          std::string_view transactionId,
                                                          std::string_view first, std::string_view second);
WindowsPortableValidPairDecision DecidePortableClaimPair(std::string_view transactionId,
                                                         std::string_view first, std::string_view second);
// A count of failed runs (transient_failure_runs.h, whose errors propagate) stays or grows by one.
WindowsPortableValidPairDecision DecidePortableTransientFailureRunsPair(std::string_view transactionId,
                                                                        std::string_view first,
                                                                        std::string_view second);

// Who a portable recovery's caller is with respect to the stored record; never raises.
// `pathStillNamesFile` is the caller's ExecutableIdentityMatchesPath result.
PortableRecoveryCallerClass ClassifyPortableRecoveryCaller(const trust::WindowsHelperPolicy& policy,
                                                           std::string_view transactionId,
                                                           std::string_view recordText,
                                                           const trust::RetainedExecutableIdentity& identity,
                                                           std::string_view callerPath,
                                                           bool pathStillNamesFile) noexcept;

}  // namespace hoistwarden::recovery
