/*
 * Judges stored transaction records and resolver claims, singly and in pairs, and classifies the
 * program that asks for recovery. A single text must be canonical JSON with exactly the known
 * fields, each within its rules. For a pair, both texts are validated first, then reduced to a
 * part that must stay equal and a part that may advance by one allowed step. An invalid text
 * raises an error, whereas two valid texts in the wrong order yield a decision. The caller
 * classification turns standard exceptions into its refusing answer instead.
 */
#include "recovery/portable_record_acceptance.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <limits>

#include "core/helper_locator_path.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/text_validators.h"
#include "recovery/portable_index_text.h"
#include "recovery/portable_transaction_index_error.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::recovery {
namespace {

namespace message = portable_index_message;
namespace text = portable_record_text;

// 4294967295, held as a signed 64-bit value so that it compares directly with parsed JSON
// integers.
constexpr std::int64_t kLargestProcessId = std::numeric_limits<std::uint32_t>::max();

// The count is part of the rule, because HasExactlyKeys compares it with the number of members: a
// new field must be added here and the array size raised, or records that carry it are refused.
constexpr std::array<std::string_view, 17> kRecordKeys = {"callerProcessId",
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
constexpr std::array<std::string_view, 8> kClaimKeys = {"callerProcessId",
                                                        "callerProcessStartIdentity",
                                                        "claimNonce",
                                                        "resolverProcessId",
                                                        "resolverProcessStartIdentity",
                                                        "schemaVersion",
                                                        "state",
                                                        "transactionId"};
// A state added here also needs a line in ExpectedOutcome, which otherwise demands no outcome, and
// its moves in IsDifferentStateStep, which otherwise refuses them.
constexpr std::array<std::string_view, 9> kRecordStates = {text::kPreparing,
                                                           text::kPrepared,
                                                           text::kCommitAccepted,
                                                           text::kCancelling,
                                                           text::kCompletedCleanupPending,
                                                           text::kRolledBackCleanupPending,
                                                           text::kCompleted,
                                                           text::kRolledBack,
                                                           text::kManualActionRequired};
constexpr std::array<std::string_view, 5> kRelaunchStates = {
    text::kNotRequested, text::kLaunchPending, text::kLaunchAttempting, text::kLaunched, text::kLaunchFailed};

template <std::size_t N>
bool IsOneOf(std::string_view value, const std::array<std::string_view, N>& values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Equal counts plus every key present rule out extras, provided the list has no duplicates. With
// the 8 claim keys, 9 members fail on the count, and 8 members with one misspelt fail on the
// missing key.
template <std::size_t N>
bool HasExactlyKeys(const JsonValue& root, const std::array<std::string_view, N>& keys) {
  const JsonObject& members = AsJsonObject(root);
  return members.size() == N &&
         std::all_of(keys.begin(), keys.end(), [&](std::string_view key) { return members.contains(key); });
}

// A missing member or one of another kind gives false here, so the field checks can be chained in
// one expression.
bool StringMemberIs(const JsonValue& root, std::string_view key, std::string_view expected) {
  const JsonValue* member = FindJsonMember(root, key);
  return member != nullptr && member->kind() == JsonValueKind::kString && AsJsonString(*member) == expected;
}

bool IntegerMemberIs(const JsonValue& root, std::string_view key, std::int64_t expected) {
  const JsonValue* member = FindJsonMember(root, key);
  return member != nullptr && member->kind() == JsonValueKind::kInteger && AsJsonInteger(*member) == expected;
}

// Both ends are included: with 1 and 4294967295, the values 0 and 4294967296 are refused.
bool IntegerMemberWithin(const JsonValue& root, std::string_view key, std::int64_t low, std::int64_t high) {
  const JsonValue* member = FindJsonMember(root, key);
  return member != nullptr && member->kind() == JsonValueKind::kInteger && AsJsonInteger(*member) >= low &&
         AsJsonInteger(*member) <= high;
}

std::string StringMember(const JsonValue& root, std::string_view key) {
  return AsJsonString(RequireJsonMember(root, key));
}

// The text parsed, refused unless it is its own canonical form.
JsonValue ParseCanonical(std::string_view input, std::string_view notCanonical) {
  JsonValue root = ParseJson(input);
  // Key order and spacing count too, so a text that parses to the right values but is written
  // differently is refused.
  if (SerializeCanonicalJson(root) != input) {
    ThrowPortableIndexError(notCanonical);
  }
  return root;
}

// The canonical text of the members of `root` named (or, with `keep` false, not named) in `keys`.
template <std::size_t N>
std::string CanonicalSubset(const JsonValue& root, const std::array<std::string_view, N>& keys, bool keep) {
  // The subset is written in canonical form, so two subsets can be compared as text. A listed key
  // that the root lacks adds nothing.
  JsonObject subset;
  for (const auto& [key, value] : AsJsonObject(root)) {
    if (IsOneOf(key, keys) == keep) {
      subset.emplace(key, value);
    }
  }
  return SerializeCanonicalJson(MakeJsonObject(std::move(subset)));
}

// The outcome is fully determined by the state, and the record check demands equality. A
// cancelling record that already claims the old target is therefore refused, as is a manual-action
// record with any outcome.
std::string_view ExpectedOutcome(std::string_view recordState) {
  if (recordState == text::kCompleted || recordState == text::kCompletedCleanupPending) {
    return text::kNewTarget;
  }
  if (recordState == text::kRolledBack || recordState == text::kRolledBackCleanupPending) {
    return text::kOldTarget;
  }
  return text::kNone;
}

// Covers both good ends, so a finished rollback counts as much as a completed install. Manual
// action is excluded, although no step leads out of it either.
bool IsTerminalSuccess(std::string_view recordState) {
  return recordState == text::kCompleted || recordState == text::kRolledBack;
}

// Called only when the two states differ. The forward path is preparing, prepared, commit
// accepted, completed with cleanup pending, completed; cancelling leads through rolled back with
// cleanup pending to rolled back. Steps cannot be skipped, so prepared to completed is refused.
bool IsDifferentStateStep(const PortableRecordSummary& from, const PortableRecordSummary& to) {
  const bool relaunchKept = from.relaunchState == to.relaunchState;
  const bool bothNone = from.verifiedOutcome == text::kNone && to.verifiedOutcome == text::kNone;
  const std::string_view o = from.recordState;
  const std::string_view n = to.recordState;
  // Open from every state except the two good ends, and the outcome falls back to none. A record
  // with cleanup pending and the new target verified may thus move here, while a completed one may
  // not.
  if (n == text::kManualActionRequired) {
    return !IsTerminalSuccess(o) && to.verifiedOutcome == text::kNone && relaunchKept;
  }
  if (o == text::kPreparing && n == text::kPrepared) {
    return bothNone && relaunchKept;
  }
  // Cancelling is possible until cleanup is pending. The relaunch state is kept, so a launch made
  // pending by commit acceptance stays pending through the rollback.
  if (n == text::kCancelling) {
    return (o == text::kPreparing || o == text::kPrepared || o == text::kCommitAccepted) && bothNone &&
           relaunchKept;
  }
  // The one change of state that may alter the relaunch state: not requested and launch pending
  // both arrive at launch pending. This fits the record check, which refuses an accepted commit
  // without a requested launch.
  if (o == text::kPrepared && n == text::kCommitAccepted) {
    return bothNone && to.relaunchState == text::kLaunchPending &&
           (from.relaunchState == text::kNotRequested || from.relaunchState == text::kLaunchPending);
  }
  if (o == text::kCommitAccepted && n == text::kCompletedCleanupPending) {
    return from.verifiedOutcome == text::kNone && to.verifiedOutcome == text::kNewTarget && relaunchKept;
  }
  if (o == text::kCancelling && n == text::kRolledBackCleanupPending) {
    return from.verifiedOutcome == text::kNone && to.verifiedOutcome == text::kOldTarget && relaunchKept;
  }
  if (o == text::kCompletedCleanupPending && n == text::kCompleted) {
    return from.verifiedOutcome == text::kNewTarget && to.verifiedOutcome == text::kNewTarget && relaunchKept;
  }
  if (o == text::kRolledBackCleanupPending && n == text::kRolledBack) {
    return from.verifiedOutcome == text::kOldTarget && to.verifiedOutcome == text::kOldTarget && relaunchKept;
  }
  return false;
}

WindowsPortableValidPairDecision DecisionOf(bool forward) {
  return forward ? WindowsPortableValidPairDecision::forwardTransition
                 : WindowsPortableValidPairDecision::notForwardTransition;
}

}  // namespace

// Checks in three layers: the canonical text, the fields against the policy and transaction id,
// then the embedded journal against the record around it. A change to one layer's fields usually
// needs a look at the others.
void ValidatePortableTransactionRecord(const trust::WindowsHelperPolicy& policy,
                                       std::string_view transactionId, std::string_view input) {
  const JsonValue root = ParseCanonical(input, message::kRecordNotCanonical);
  const std::string journalCanonical = StringMember(root, "journalCanonical");
  const std::string recordState = StringMember(root, "recordState");
  const std::string verifiedOutcome = StringMember(root, "verifiedOutcome");
  const std::string relaunchState = StringMember(root, "relaunchState");
  const std::string nonce = StringMember(root, "recoveryReadyNonce");
  const std::int64_t executorProcessId = AsJsonInteger(RequireJsonMember(root, "executorProcessId"));
  const std::int64_t executorStartIdentity =
      AsJsonInteger(RequireJsonMember(root, "executorProcessStartIdentity"));
  const std::int64_t callerProcessId = AsJsonInteger(RequireJsonMember(root, "callerProcessId"));
  const std::int64_t callerStartIdentity =
      AsJsonInteger(RequireJsonMember(root, "callerProcessStartIdentity"));
  const std::string targetPathHint = PortableIndexUtf8ToWide(StringMember(root, "targetPathHint"));

  const trust::WindowsHelperPolicyTexts& texts = policy.texts();
  const JsonValue* journalSha256 = FindJsonMember(root, "journalSha256");
  // The last two conditions tie relaunch to state. From commit acceptance to completion a launch
  // must have been requested, so completed with not requested fails, while rolled back with not
  // requested passes. An attempted, launched or failed launch needs a completed or rolled back
  // record, so launch attempting with cancelling fails.
  const bool authority =
      HasExactlyKeys(root, kRecordKeys) && IntegerMemberIs(root, "schemaVersion", 4) &&
      StringMemberIs(root, "transactionId", transactionId) &&
      StringMemberIs(root, "transactionKind", "directoryReplace") &&
      StringMemberIs(root, "policyId", texts.policyId) &&
      StringMemberIs(root, "packageId", texts.applicationPackageId) &&
      StringMemberIs(root, "helperEndpointIdentitySha256", texts.helperSha256) && executorProcessId >= 1 &&
      executorProcessId <= kLargestProcessId && callerProcessId >= 1 &&
      callerProcessId <= kLargestProcessId && executorStartIdentity >= 1 && callerStartIdentity >= 1 &&
      core::IsBase64UrlNonce(nonce) && IsNormalAbsolutePathWithLeaf(targetPathHint) &&
      IsOneOf(recordState, kRecordStates) && journalSha256 != nullptr &&
      journalSha256->kind() == JsonValueKind::kString &&
      core::IsLowerHexSha256(AsJsonString(*journalSha256)) && !journalCanonical.empty() &&
      IsOneOf(relaunchState, kRelaunchStates) && verifiedOutcome == ExpectedOutcome(recordState) &&
      !((recordState == text::kCommitAccepted || recordState == text::kCompletedCleanupPending ||
         recordState == text::kCompleted) &&
        relaunchState == text::kNotRequested) &&
      !((relaunchState == text::kLaunchAttempting || relaunchState == text::kLaunched ||
         relaunchState == text::kLaunchFailed) &&
        !IsTerminalSuccess(recordState));
  // The digest is read only when `authority` holds, which guarantees that the member exists and is
  // a string. Swapping the operands would dereference a pointer that may be null.
  if (!authority || PortableIndexSha256Hex(journalCanonical) != AsJsonString(*journalSha256)) {
    ThrowPortableIndexError(message::kRecordAuthorityChanged);
  }

  // Parsed only after the digest has matched, so the journal compared below is the text the
  // record's digest covers.
  const transactions::WindowsTransactionJournalRecord journal =
      transactions::ParseJournalRecord(journalCanonical);
  // The journal's owner must be the executor, not the caller, in both process id and start
  // identity. Its target name must be the last part of the path hint: "/home/u/Apps/Tool" requires
  // "Tool".
  if (journal.transactionId != transactionId || journal.ownerProcessId != executorProcessId ||
      journal.ownerProcessStartIdentity != executorStartIdentity ||
      journal.targetName != std::filesystem::path(targetPathHint).filename().string()) {
    ThrowPortableIndexError(message::kRecordJournalAuthorityChanged);
  }
}

// Start identities need only be positive, while process ids must also fit in 32 bits. The claim
// names its transaction but holds no policy fields, so no policy is needed here.
void ValidatePortableResolverClaim(std::string_view transactionId, std::string_view input) {
  const JsonValue root = ParseCanonical(input, message::kClaimNotCanonical);
  const std::string nonce = StringMember(root, "claimNonce");
  const std::string state = StringMember(root, "state");
  const bool authority =
      HasExactlyKeys(root, kClaimKeys) && IntegerMemberIs(root, "schemaVersion", 1) &&
      StringMemberIs(root, "transactionId", transactionId) &&
      IntegerMemberWithin(root, "resolverProcessId", 1, kLargestProcessId) &&
      IntegerMemberWithin(root, "callerProcessId", 1, kLargestProcessId) &&
      IntegerMemberWithin(root, "resolverProcessStartIdentity", 1,
                          std::numeric_limits<std::int64_t>::max()) &&
      IntegerMemberWithin(root, "callerProcessStartIdentity", 1, std::numeric_limits<std::int64_t>::max()) &&
      core::IsBase64UrlNonce(nonce) && (state == text::kClaimed || state == text::kConsumed);
  if (!authority) {
    ThrowPortableIndexError(message::kClaimAuthorityChanged);
  }
}

// Repeats neither the canonical nor the field checks, so it expects a validated text. Three fields
// may change; the other 14 of the 17, the journal and its digest among them, go into the fixed
// text, and a difference in any of them makes two records unrelated.
PortableRecordSummary SummarizePortableRecord(std::string_view input) {
  const JsonValue root = ParseJson(input);
  static constexpr std::array<std::string_view, 3> kChanging = {"recordState", "relaunchState",
                                                                "verifiedOutcome"};
  return {.fixedText = CanonicalSubset(root, kChanging, false),
          .recordState = StringMember(root, "recordState"),
          .verifiedOutcome = StringMember(root, "verifiedOutcome"),
          .relaunchState = StringMember(root, "relaunchState")};
}

// The four binding fields, the three claim fields and the state together make up all eight keys,
// so no difference between two claims goes unseen. A new claim key must be placed in one of the
// lists.
PortableClaimSummary SummarizePortableClaim(std::string_view input) {
  const JsonValue root = ParseJson(input);
  static constexpr std::array<std::string_view, 4> kBinding = {
      "callerProcessId", "callerProcessStartIdentity", "schemaVersion", "transactionId"};
  static constexpr std::array<std::string_view, 3> kClaim = {"claimNonce", "resolverProcessId",
                                                             "resolverProcessStartIdentity"};
  return {.bindingText = CanonicalSubset(root, kBinding, true),
          .claimText = CanonicalSubset(root, kClaim, true),
          .state = StringMember(root, "state")};
}

// Used when the record state stays the same. Equal values pass, so rewriting an unchanged record
// counts as forward. Otherwise the order is not requested, pending, attempting, then launched or
// failed, one step at a time: pending to launched is refused, and nothing follows launched or
// failed.
bool IsRelaunchStateSuccessor(std::string_view recordState, std::string_view from, std::string_view to) {
  if (from == to) {
    return true;
  }
  if (from == text::kNotRequested && to == text::kLaunchPending) {
    return recordState != text::kManualActionRequired;
  }
  if (from == text::kLaunchPending && to == text::kLaunchAttempting) {
    // An attempt starts only once the transaction is completed or rolled back, the same limit the
    // record check puts on the attempting state.
    return IsTerminalSuccess(recordState);
  }
  if (from == text::kLaunchAttempting && (to == text::kLaunched || to == text::kLaunchFailed)) {
    return IsTerminalSuccess(recordState);
  }
  return false;
}

// The order of the arguments matters: `first` is the earlier text and `second` the later. Two
// identical valid records are a forward transition, while swapping prepared and commit accepted
// turns forward into not forward.
WindowsPortableValidPairDecision DecidePortableRecordPair(const trust::WindowsHelperPolicy& policy,
                                                          std::string_view transactionId,
                                                          std::string_view first, std::string_view second) {
  ValidatePortableTransactionRecord(policy, transactionId, first);
  ValidatePortableTransactionRecord(policy, transactionId, second);
  const PortableRecordSummary from = SummarizePortableRecord(first);
  const PortableRecordSummary to = SummarizePortableRecord(second);
  if (from.fixedText != to.fixedText) {
    return DecisionOf(false);
  }
  if (from.recordState == to.recordState) {
    // With the state unchanged, the relaunch state is the only field left that can move.
    return DecisionOf(from.verifiedOutcome == to.verifiedOutcome &&
                      IsRelaunchStateSuccessor(from.recordState, from.relaunchState, to.relaunchState));
  }
  return DecisionOf(IsDifferentStateStep(from, to));
}

// As with records, `first` is the earlier text. The caller's process, the schema version and the
// transaction must be the same in both before the states are looked at.
WindowsPortableValidPairDecision DecidePortableClaimPair(std::string_view transactionId,
                                                         std::string_view first, std::string_view second) {
  ValidatePortableResolverClaim(transactionId, first);
  ValidatePortableResolverClaim(transactionId, second);
  const PortableClaimSummary from = SummarizePortableClaim(first);
  const PortableClaimSummary to = SummarizePortableClaim(second);
  if (from.bindingText != to.bindingText) {
    return DecisionOf(false);
  }
  // A claimed successor may carry another nonce and another resolver, so a claim can pass to a new
  // resolver while it is still unconsumed. Going from consumed back to claimed is refused.
  if (to.state == text::kClaimed) {
    return DecisionOf(from.state == text::kClaimed);
  }
  // The later claim is consumed here, so it must keep the nonce and resolver of the earlier one.
  // If A's claim is followed by a consumed claim of B, the pair is refused; consumed after
  // consumed passes when these fields are equal.
  return DecisionOf(from.claimText == to.claimText);
}

// Answers which program of the transaction the caller is, by location first and by content second.
// Being noexcept, it reports an invalid record as a caller that does not belong, so the answer
// alone does not tell the two apart.
PortableRecoveryCallerClass ClassifyPortableRecoveryCaller(const trust::WindowsHelperPolicy& policy,
                                                           std::string_view transactionId,
                                                           std::string_view recordText,
                                                           const trust::RetainedExecutableIdentity& identity,
                                                           std::string_view callerPath,
                                                           bool pathStillNamesFile) noexcept {
  try {
    ValidatePortableTransactionRecord(policy, transactionId, recordText);
    const JsonValue root = ParseJson(recordText);
    const transactions::WindowsTransactionJournalRecord journal =
        transactions::ParseJournalRecord(StringMember(root, "journalCanonical"));
    const transactions::PayloadIdentity& payload = journal.expectedPayloadIdentity;
    // Target hint joined with the executable's relative path from the journal: "/home/u/Apps/Tool"
    // and "bin/tool" give "/home/u/Apps/Tool/bin/tool".
    const std::string expectedPath =
        (std::filesystem::path(StringMember(root, "targetPathHint")) / payload.executableRelativePath)
            .string();
    const std::string comparableExpected = core::NormalizeHelperLocatorPath(expectedPath);
    // Both the path passed in and the path in the retained identity must match the expected one
    // after normalization; a match of only one is refused.
    if (!policy.portable() || !identity.authenticodeTrusted || !pathStillNamesFile ||
        !core::IsLowerHexSha256(identity.sha256) ||
        comparableExpected != core::NormalizeHelperLocatorPath(std::string(callerPath)) ||
        comparableExpected != core::NormalizeHelperLocatorPath(identity.path)) {
      return PortableRecoveryCallerClass::notTransactionGeneration;
    }
    const trust::WindowsHelperPolicyTexts& texts = policy.texts();
    // Applies when the policy names the application by digest. It is tested first, so a file that
    // also fits the journal's payload is still reported as the sealed application.
    if (texts.applicationSignerKind == "sha256" && texts.applicationSignerValue == identity.sha256) {
      return PortableRecoveryCallerClass::sealedApplication;
    }
    // Needs the digest and the signer to match. The test for an empty publisher keeps a payload
    // without one from matching an identity whose signer name is empty too.
    if (identity.sha256 == payload.executableSha256 && !payload.authenticodePublisher.empty() &&
        identity.signerName == payload.authenticodePublisher) {
      return PortableRecoveryCallerClass::expectedPayload;
    }
  } catch (const std::exception&) {
  }
  // Reached when neither content test matches and also after a caught exception. One not derived
  // from std::exception would not be caught and, under noexcept, would terminate the process.
  return PortableRecoveryCallerClass::notTransactionGeneration;
}

}  // namespace hoistwarden::recovery
