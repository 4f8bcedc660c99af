/*
 * Judges stored texts of a portable transaction: whether a record or resolver claim is acceptable
 * on its own, and whether a second text equals the first or follows it by one allowed step. The
 * validators throw on refusal, while the pair functions validate both texts and then return a
 * decision. To compare, a text is split into a part that must stay the same and the few members
 * that may change. ClassifyPortableRecoveryCaller builds on the same record validation to match a
 * calling executable against the recorded payload. Nothing is kept between calls; the answers come
 * from the arguments.
 */
#include "recovery/persistent_records/portable_record_acceptance.h"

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
#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/persistent_records/transient_failure_runs.h"
#include "recovery/portable_store/portable_index_text.h"
#include "recovery/portable_store/portable_transaction_index_error.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::recovery {
namespace {

// Held as a 64-bit value so that a JSON integer can be compared with it without being narrowed
// first; 4294967296 is refused and not wrapped to 0.
constexpr std::int64_t kLargestProcessId = std::numeric_limits<std::uint32_t>::max();

template <std::size_t N>
bool IsAcceptedValueOneOf(std::string_view value, const std::array<std::string_view, N>& values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

template <std::size_t N>
bool HasExactlyKeys(const JsonValue& root, const std::array<std::string_view, N>& keys) {
  // Equal size together with every listed key being present leaves no room for an extra member, as
  // long as the list has no duplicates.
  const JsonObject& members = AsJsonObject(root);
  return members.size() == N &&
         std::all_of(keys.begin(), keys.end(), [&](std::string_view key) { return members.contains(key); });
}

bool StringMemberIs(const JsonValue& root, std::string_view key, std::string_view expected) {
  const JsonValue* member = FindJsonMember(root, key);
  // The kind is tested before the value is read, so a missing member or one of another kind gives
  // false here. The integer helpers below work the same way.
  return member != nullptr && member->kind() == JsonValueKind::kString && AsJsonString(*member) == expected;
}

bool IntegerMemberIs(const JsonValue& root, std::string_view key, std::int64_t expected) {
  const JsonValue* member = FindJsonMember(root, key);
  return member != nullptr && member->kind() == JsonValueKind::kInteger && AsJsonInteger(*member) == expected;
}

// Both bounds are included, so a range that starts at 1 refuses zero and negative values.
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
  // The text must match its own rewritten form byte for byte, so one value has just one accepted
  // spelling. A parse alone would accept many texts for the same record.
  if (SerializeCanonicalJson(root) != input) {
    ThrowPortableIndexError(notCanonical);
  }
  return root;
}

// The canonical text of the members of `root` named (or, with `keep` false, not named) in `keys`.
template <std::size_t N>
std::string CanonicalSubset(const JsonValue& root, const std::array<std::string_view, N>& keys, bool keep) {
  JsonObject subset;
  for (const auto& [key, value] : AsJsonObject(root)) {
    // One comparison serves both modes. With keep true a listed key passes as true == true; with
    // keep false it is dropped, and an unlisted key passes as false == false.
    if (IsAcceptedValueOneOf(key, keys) == keep) {
      subset.emplace(key, value);
    }
  }
  return SerializeCanonicalJson(MakeJsonObject(std::move(subset)));
}

// The outcome follows from the state alone, which lets validation refuse a pair such as rolledBack
// with newTarget. States in progress and manualActionRequired give none; an unknown state does
// too, so the state name is checked separately.
std::string_view ExpectedOutcome(std::string_view recordState) {
  if (recordState == record_state::kCompleted || recordState == record_state::kCompletedCleanupPending) {
    return verified_outcome::kNewTarget;
  }
  if (recordState == record_state::kRolledBack || recordState == record_state::kRolledBackCleanupPending) {
    return verified_outcome::kOldTarget;
  }
  return verified_outcome::kNone;
}

// Leaves out manualActionRequired, which ends a transaction without a verified target and so
// permits no launch attempt.
bool IsTerminalSuccess(std::string_view recordState) {
  return recordState == record_state::kCompleted || recordState == record_state::kRolledBack;
}

// Expects two different states; DecidePortableRecordPair handles equal ones before calling. Each
// accepted step is one move of the state, so commitAccepted straight to completed is refused
// because it skips completedCleanupPending.
bool IsDifferentStateStep(const PortableRecordSummary& from, const PortableRecordSummary& to) {
  const bool relaunchKept = from.relaunchState == to.relaunchState;
  const bool bothNone =
      from.verifiedOutcome == verified_outcome::kNone && to.verifiedOutcome == verified_outcome::kNone;
  const std::string_view o = from.recordState;
  const std::string_view n = to.recordState;
  // Placed first because it can follow any state except completed and rolledBack. The earlier
  // outcome isn't tested: completedCleanupPending with newTarget may become manualActionRequired
  // with none, provided the relaunch state stays.
  if (n == record_state::kManualActionRequired) {
    return !IsTerminalSuccess(o) && to.verifiedOutcome == verified_outcome::kNone && relaunchKept;
  }
  if (o == record_state::kPreparing && n == record_state::kPrepared) {
    return bothNone && relaunchKept;
  }
  // Cancelling may follow any of the three states before cleanup, and it neither verifies a target
  // nor touches the relaunch state.
  if (n == record_state::kCancelling) {
    return (o == record_state::kPreparing || o == record_state::kPrepared ||
            o == record_state::kCommitAccepted) &&
           bothNone && relaunchKept;
  }
  // The one state step that may change the relaunch state with it. The result must be
  // launchPending, whether the request was already stored or arrives with the commit.
  if (o == record_state::kPrepared && n == record_state::kCommitAccepted) {
    return bothNone && to.relaunchState == relaunch_state::kLaunchPending &&
           (from.relaunchState == relaunch_state::kNotRequested ||
            from.relaunchState == relaunch_state::kLaunchPending);
  }
  // The outcome appears on entry to cleanup pending, from none to newTarget, and the later step to
  // completed must carry it on unchanged. The rollback path does the same with oldTarget.
  if (o == record_state::kCommitAccepted && n == record_state::kCompletedCleanupPending) {
    return from.verifiedOutcome == verified_outcome::kNone &&
           to.verifiedOutcome == verified_outcome::kNewTarget && relaunchKept;
  }
  if (o == record_state::kCancelling && n == record_state::kRolledBackCleanupPending) {
    return from.verifiedOutcome == verified_outcome::kNone &&
           to.verifiedOutcome == verified_outcome::kOldTarget && relaunchKept;
  }
  if (o == record_state::kCompletedCleanupPending && n == record_state::kCompleted) {
    return from.verifiedOutcome == verified_outcome::kNewTarget &&
           to.verifiedOutcome == verified_outcome::kNewTarget && relaunchKept;
  }
  if (o == record_state::kRolledBackCleanupPending && n == record_state::kRolledBack) {
    return from.verifiedOutcome == verified_outcome::kOldTarget &&
           to.verifiedOutcome == verified_outcome::kOldTarget && relaunchKept;
  }
  return false;
}

WindowsPortableValidPairDecision DecisionOf(bool forward) {
  return forward ? WindowsPortableValidPairDecision::forwardTransition
                 : WindowsPortableValidPairDecision::notForwardTransition;
}

}  // namespace

void ValidatePortableTransactionRecord(const trust::WindowsHelperPolicy& policy,
                                       std::string_view transactionId, std::string_view input) {
  // The form is settled first, so the checks below work on the one accepted spelling of the
  // record.
  const JsonValue root = ParseCanonical(input, portable_index_message::kRecordNotCanonical);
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

  // The policy's own texts are the reference for policy, package and helper digest, so a
  // well-formed record written under another policy is refused.
  const trust::WindowsHelperPolicyTexts& texts = policy.texts();
  const JsonValue* journalSha256 = FindJsonMember(root, "journalSha256");
  // Gathers shape, identity, ranges and rules across members into one answer, so failing any of
  // them raises the same message. Two rules tie the relaunch state to the install: completed can't
  // go with notRequested, and launched can't go with commitAccepted. The first holds for
  // commitAccepted and completedCleanupPending as well.
  const bool authority =
      HasExactlyKeys(root, kPersistentRecordMembers) && IntegerMemberIs(root, "schemaVersion", 4) &&
      StringMemberIs(root, "transactionId", transactionId) &&
      StringMemberIs(root, "transactionKind", transaction_kind::kDirectoryReplace) &&
      StringMemberIs(root, "policyId", texts.policyId) &&
      StringMemberIs(root, "packageId", texts.applicationPackageId) &&
      StringMemberIs(root, "helperEndpointIdentitySha256", texts.helperSha256) && executorProcessId >= 1 &&
      executorProcessId <= kLargestProcessId && callerProcessId >= 1 &&
      callerProcessId <= kLargestProcessId && executorStartIdentity >= 1 && callerStartIdentity >= 1 &&
      core::IsBase64UrlNonce(nonce) && IsNormalAbsolutePathWithLeaf(targetPathHint) &&
      IsAcceptedValueOneOf(recordState, record_state::kAll) && journalSha256 != nullptr &&
      journalSha256->kind() == JsonValueKind::kString &&
      core::IsLowerHexSha256(AsJsonString(*journalSha256)) && !journalCanonical.empty() &&
      IsAcceptedValueOneOf(relaunchState, relaunch_state::kAll) &&
      verifiedOutcome == ExpectedOutcome(recordState) &&
      !((recordState == record_state::kCommitAccepted ||
         recordState == record_state::kCompletedCleanupPending || recordState == record_state::kCompleted) &&
        relaunchState == relaunch_state::kNotRequested) &&
      !((relaunchState == relaunch_state::kLaunchAttempting || relaunchState == relaunch_state::kLaunched ||
         relaunchState == relaunch_state::kLaunchFailed) &&
        !IsTerminalSuccess(recordState));
  // The order matters: authority is true only if journalSha256 exists and is a string, so the
  // short circuit keeps the digest comparison from following a null pointer.
  if (!authority || PortableIndexSha256Hex(journalCanonical) != AsJsonString(*journalSha256)) {
    ThrowPortableIndexError(portable_index_message::kRecordAuthorityChanged);
  }

  // Parsed only after its digest matched, so the fields compared next come from the text the
  // record vouches for.
  const transactions::WindowsTransactionJournalRecord journal =
      transactions::ParseJournalRecord(journalCanonical);
  // A matching digest shows only that the journal is intact, not that it belongs here. Its
  // transaction, owner process and target name must also agree with the record: a hint ending in
  // "/Apps/Tool" needs the target name "Tool".
  if (journal.transactionId != transactionId || journal.ownerProcessId != executorProcessId ||
      journal.ownerProcessStartIdentity != executorStartIdentity ||
      journal.targetName != std::filesystem::path(targetPathHint).filename().string()) {
    ThrowPortableIndexError(portable_index_message::kRecordJournalAuthorityChanged);
  }
}

void ValidatePortableResolverClaim(std::string_view transactionId, std::string_view input) {
  const JsonValue root = ParseCanonical(input, portable_index_message::kClaimNotCanonical);
  const std::string nonce = StringMember(root, "claimNonce");
  const std::string state = StringMember(root, "state");
  // Both processes need an id from 1 to the 32-bit maximum and a positive start identity, and the
  // state must be claimed or consumed. DecidePortableClaimPair relies on there being just these
  // two states.
  const bool authority =
      HasExactlyKeys(root, kResolverClaimMembers) && IntegerMemberIs(root, "schemaVersion", 1) &&
      StringMemberIs(root, "transactionId", transactionId) &&
      IntegerMemberWithin(root, "resolverProcessId", 1, kLargestProcessId) &&
      IntegerMemberWithin(root, "callerProcessId", 1, kLargestProcessId) &&
      IntegerMemberWithin(root, "resolverProcessStartIdentity", 1,
                          std::numeric_limits<std::int64_t>::max()) &&
      IntegerMemberWithin(root, "callerProcessStartIdentity", 1, std::numeric_limits<std::int64_t>::max()) &&
      core::IsBase64UrlNonce(nonce) &&
      (state == resolver_claim_state::kClaimed || state == resolver_claim_state::kConsumed);
  if (!authority) {
    ThrowPortableIndexError(portable_index_message::kClaimAuthorityChanged);
  }
}

PortableRecordSummary SummarizePortableRecord(std::string_view input) {
  // Parses without checking the form or the rules, so the text should have passed
  // ValidatePortableTransactionRecord first.
  const JsonValue root = ParseJson(input);
  // The only members that may differ between two stored versions of a record. All others land in
  // fixedText, so a single string comparison shows whether anything else changed, the journal and
  // the nonce included.
  static constexpr std::array<std::string_view, 3> kChanging = {"recordState", "relaunchState",
                                                                "verifiedOutcome"};
  return {.fixedText = CanonicalSubset(root, kChanging, false),
          .recordState = StringMember(root, "recordState"),
          .verifiedOutcome = StringMember(root, "verifiedOutcome"),
          .relaunchState = StringMember(root, "relaunchState")};
}

PortableClaimSummary SummarizePortableClaim(std::string_view input) {
  const JsonValue root = ParseJson(input);
  // The binding part names the transaction and the caller and must stay the same for good. The
  // claim part names the resolver and its nonce and may change while the claim is open. The state
  // is in neither, as it is compared on its own.
  static constexpr std::array<std::string_view, 4> kBinding = {
      "callerProcessId", "callerProcessStartIdentity", "schemaVersion", "transactionId"};
  static constexpr std::array<std::string_view, 3> kClaim = {"claimNonce", "resolverProcessId",
                                                             "resolverProcessStartIdentity"};
  return {.bindingText = CanonicalSubset(root, kBinding, true),
          .claimText = CanonicalSubset(root, kClaim, true),
          .state = StringMember(root, "state")};
}

bool IsRelaunchStateSuccessor(std::string_view recordState, std::string_view from, std::string_view to) {
  // No change is accepted in every install state, which lets a repeated text pass as a valid pair.
  if (from == to) {
    return true;
  }
  // A request needs no finished install, but manualActionRequired refuses it, the same rule as in
  // RequestPersistentRelaunch.
  if (from == relaunch_state::kNotRequested && to == relaunch_state::kLaunchPending) {
    return recordState != record_state::kManualActionRequired;
  }
  if (from == relaunch_state::kLaunchPending && to == relaunch_state::kLaunchAttempting) {
    return IsTerminalSuccess(recordState);
  }
  // A result can follow only an attempt: launchPending to launched gives false even for a
  // completed record, and launched to launchFailed does too.
  if (from == relaunch_state::kLaunchAttempting &&
      (to == relaunch_state::kLaunched || to == relaunch_state::kLaunchFailed)) {
    return IsTerminalSuccess(recordState);
  }
  return false;
}

WindowsPortableValidPairDecision DecidePortableRecordPair(const trust::WindowsHelperPolicy& policy,
                                                          std::string_view transactionId,
                                                          std::string_view first, std::string_view second) {
  // Both texts must be valid alone before they are compared, so an invalid one throws and doesn't
  // come back as notForwardTransition.
  ValidatePortableTransactionRecord(policy, transactionId, first);
  ValidatePortableTransactionRecord(policy, transactionId, second);
  const PortableRecordSummary from = SummarizePortableRecord(first);
  const PortableRecordSummary to = SummarizePortableRecord(second);
  if (from.fixedText != to.fixedText) {
    return DecisionOf(false);
  }
  // With the state unchanged only the relaunch state may advance. Two identical texts end here and
  // count as a forward transition. The order of the arguments matters, since a swapped pair would
  // be a step back.
  if (from.recordState == to.recordState) {
    return DecisionOf(from.verifiedOutcome == to.verifiedOutcome &&
                      IsRelaunchStateSuccessor(from.recordState, from.relaunchState, to.relaunchState));
  }
  return DecisionOf(IsDifferentStateStep(from, to));
}

WindowsPortableValidPairDecision DecidePortableClaimPair(std::string_view transactionId,
                                                         std::string_view first, std::string_view second) {
  ValidatePortableResolverClaim(transactionId, first);
  ValidatePortableResolverClaim(transactionId, second);
  const PortableClaimSummary from = SummarizePortableClaim(first);
  const PortableClaimSummary to = SummarizePortableClaim(second);
  if (from.bindingText != to.bindingText) {
    return DecisionOf(false);
  }
  // A claimed text may follow a claimed one even with another resolver or nonce, so an open claim
  // can be replaced. It can't follow a consumed one, so a used claim isn't opened again.
  if (to.state == resolver_claim_state::kClaimed) {
    return DecisionOf(from.state == resolver_claim_state::kClaimed);
  }
  // Here the second state is consumed. Resolver and nonce must equal the first text's, so a claim
  // is consumed only as it was claimed; a repeated consumed text passes as well.
  return DecisionOf(from.claimText == to.claimText);
}

WindowsPortableValidPairDecision DecidePortableTransientFailureRunsPair(std::string_view transactionId,
                                                                        std::string_view first,
                                                                        std::string_view second) {
  const std::int64_t from = DecodeTransientFailureRuns(transactionId, first);
  const std::int64_t to = DecodeTransientFailureRuns(transactionId, second);
  // Fits CountTransientFailureRun, which adds one at a time: 2 to 2 and 2 to 3 are forward, while
  // 2 to 4 and 3 to 2 are not.
  return DecisionOf(to == from || to == from + 1);
}

PortableRecoveryCallerClass ClassifyPortableRecoveryCaller(const trust::WindowsHelperPolicy& policy,
                                                           std::string_view transactionId,
                                                           std::string_view recordText,
                                                           const trust::RetainedExecutableIdentity& identity,
                                                           std::string_view callerPath,
                                                           bool pathStillNamesFile) noexcept {
  try {
    // Comes first so that the target path and payload used below are taken from a record already
    // tied to this policy and transaction.
    ValidatePortableTransactionRecord(policy, transactionId, recordText);
    const JsonValue root = ParseJson(recordText);
    const transactions::WindowsTransactionJournalRecord journal =
        transactions::ParseJournalRecord(StringMember(root, "journalCanonical"));
    const transactions::PayloadIdentity& payload = journal.expectedPayloadIdentity;
    // Joins the target directory with the payload's relative path: "/opt/Tool" and "bin/tool" give
    // "/opt/Tool/bin/tool".
    const std::string expectedPath =
        (std::filesystem::path(StringMember(root, "targetPathHint")) / payload.executableRelativePath)
            .string();
    const std::string comparableExpected = core::NormalizeHelperLocatorPath(expectedPath);
    // Conditions shared by both accepted classes. The path the caller reports and the path held
    // with the retained identity must each equal the expected one, after the same normalisation,
    // and the path must still name that file.
    if (!policy.portable() || !identity.authenticodeTrusted || !pathStillNamesFile ||
        !core::IsLowerHexSha256(identity.sha256) ||
        comparableExpected != core::NormalizeHelperLocatorPath(std::string(callerPath)) ||
        comparableExpected != core::NormalizeHelperLocatorPath(identity.path)) {
      return PortableRecoveryCallerClass::notTransactionGeneration;
    }
    const trust::WindowsHelperPolicyTexts& texts = policy.texts();
    // Applies only when the policy pins the application by digest. Tested before the payload, so
    // an executable that meets both conditions is classed as sealedApplication.
    if (texts.applicationSignerKind == "sha256" && texts.applicationSignerValue == identity.sha256) {
      return PortableRecoveryCallerClass::sealedApplication;
    }
    // The digest alone isn't enough: the recorded publisher must be present and equal the signer.
    // A payload recorded without a publisher doesn't match here, even with an equal digest.
    if (identity.sha256 == payload.executableSha256 && !payload.authenticodePublisher.empty() &&
        identity.signerName == payload.authenticodePublisher) {
      return PortableRecoveryCallerClass::expectedPayload;
    }
  } catch (const std::exception&) {
  }
  // Reached when no class matched and also after a caught exception, so a record that fails
  // validation gives the caller the same answer as a mismatch and no error leaves this noexcept
  // function.
  return PortableRecoveryCallerClass::notTransactionGeneration;
}

}  // namespace hoistwarden::recovery
