/*
 * Checks which portable record, failure count and resolver claim texts are accepted, and which
 * text may follow another. The cases work on strings alone: a sample is built, one thing is
 * changed, and the resulting message or decision is compared. A text that is invalid by itself
 * raises, whereas two valid texts in a wrong order give notForwardTransition, and the tests keep
 * these two results apart. Classifying a caller is different again, since a refused record there
 * gives an ordinary class and no exception.
 */
#include "recovery/persistent_records/portable_record_acceptance.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_canonical_writer.h"
#include "error_message.h"
#include "portable_record_samples.h"
#include "recovery/persistent_records/transient_failure_runs.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/portable_store/portable_transaction_index_error.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::kNoError;
using testing::kTransactionId;
using testing::PortableClaimMembers;
using testing::PortableClaimText;
using testing::PortablePolicy;
using testing::PortableRecordMembers;
using testing::PortableRecordText;

// Record and claim refusals carry a common prefix before the detail, so expected messages are
// built here. The failure count message further down is compared without it.
std::string Index(std::string_view detail) {
  return std::string(portable_index_message::kPrefix) + std::string(detail);
}

// Takes the members by value, so the caller's base stays unchanged for the next row. Writing the
// result in canonical form again matters: otherwise a changed text could be refused for its form
// before the changed member was looked at.
std::string Changed(JsonObject members, const std::function<void(JsonObject&)>& change) {
  change(members);
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

// Returns the message of the refusal, or kNoError when the text is accepted. Catching
// std::exception lets one helper serve refusals of different exception types.
std::string RecordRefusal(const std::string& text) {
  return ErrorMessage<std::exception>(
      [&] { ValidatePortableTransactionRecord(PortablePolicy(), kTransactionId, text); });
}

// Each row differs from an accepted record in one respect, so the expected message can be tied to
// that change.
TEST(PortableRecordAcceptance, RecordValidation) {
  const JsonObject base = PortableRecordMembers();
  // Two messages separate two stages: the first is for members of the record that are wrong in
  // themselves, the second for a record that is sound but disagrees with the journal inside it.
  const std::string authority = Index(portable_index_message::kRecordAuthorityChanged);
  const std::string journalAuthority = Index(portable_index_message::kRecordJournalAuthorityChanged);
  // A well-formed journal that names another transaction, so that only the comparison with the
  // record can refuse it.
  const std::string otherJournal = transactions::SerializeJournalRecord(testing::SampleRecord(
      transactions::WindowsTransactionJournalState::prepared, "00000000-0000-4000-8000-000000000000"));
  struct Row {
    const char* name;
    std::string text;
    std::string expected;
  };
  // The caller id must be non-zero and fit in 32 bits: 4294967295 is accepted, while 0 and
  // 4294967296 are refused. The set of keys is exact too, so an unknown key is refused, and so is
  // a failure count, which has a text of its own. A single leading space already breaks the
  // canonical form and gets its own message.
  const std::vector<Row> rows = {
      {"a schema 4 directory replacement", PortableRecordText(), kNoError},
      {"schema 3 without a transaction kind",
       Changed(base,
               [](JsonObject& m) {
                 // The kind is removed together with the version change, giving the older shape of
                 // the record. It is refused here, although the persistent index still reads
                 // schema 3.
                 m.erase("transactionKind");
                 m["schemaVersion"] = MakeJsonInteger(3);
               }),
       authority},
      {"an installer transaction",
       Changed(base, [](JsonObject& m) { m["transactionKind"] = MakeJsonString("windowsInno"); }), authority},
      {"one space", " " + PortableRecordText(), Index(portable_index_message::kRecordNotCanonical)},
      {"a caller id of 2^32",
       Changed(base, [](JsonObject& m) { m["callerProcessId"] = MakeJsonInteger(4294967296); }), authority},
      {"a caller id of 0", Changed(base, [](JsonObject& m) { m["callerProcessId"] = MakeJsonInteger(0); }),
       authority},
      {"a caller id of 2^32 - 1",
       Changed(base, [](JsonObject& m) { m["callerProcessId"] = MakeJsonInteger(4294967295); }), kNoError},
      {"a journal digest of another text",
       Changed(base, [](JsonObject& m) { m["journalSha256"] = MakeJsonString(std::string(64, 'e')); }),
       authority},
      {"another policy", Changed(base, [](JsonObject& m) { m["policyId"] = MakeJsonString("other"); }),
       authority},
      {"another helper digest",
       Changed(
           base,
           [](JsonObject& m) { m["helperEndpointIdentitySha256"] = MakeJsonString(std::string(64, 'f')); }),
       authority},
      {"a short nonce", Changed(base, [](JsonObject& m) { m["recoveryReadyNonce"] = MakeJsonString("abc"); }),
       authority},
      {"a relative target",
       Changed(base, [](JsonObject& m) { m["targetPathHint"] = MakeJsonString("srv/app"); }), authority},
      {"an unknown state", Changed(base, [](JsonObject& m) { m["recordState"] = MakeJsonString("done"); }),
       authority},
      {"completed without the new target",
       Changed(base,
               [](JsonObject& m) {
                 // The relaunch state is set to one that is valid for completed, which leaves the
                 // unchanged outcome as the reason for the refusal.
                 m["recordState"] = MakeJsonString("completed");
                 m["relaunchState"] = MakeJsonString("launchPending");
               }),
       authority},
      {"commit accepted with no relaunch requested",
       Changed(base, [](JsonObject& m) { m["recordState"] = MakeJsonString("commitAccepted"); }), authority},
      {"a launch attempt before the end",
       Changed(base, [](JsonObject& m) { m["relaunchState"] = MakeJsonString("launchAttempting"); }),
       authority},
      {"an eighteenth key", Changed(base, [](JsonObject& m) { m["extra"] = MakeJsonInteger(1); }), authority},
      {"a count of failed runs as an eighteenth key",
       Changed(base, [](JsonObject& m) { m["transientFailureRuns"] = MakeJsonInteger(1); }), authority},
      {"a journal of another transaction",
       Changed(base,
               [&](JsonObject& m) {
                 // The digest is recomputed for the replaced journal. Without that the row would
                 // stop at the digest mismatch and get the other message.
                 m["journalCanonical"] = MakeJsonString(otherJournal);
                 m["journalSha256"] = MakeJsonString(trust::Sha256Hex(otherJournal));
               }),
       journalAuthority},
      {"a journal of another owner",
       Changed(base, [](JsonObject& m) { m["executorProcessId"] = MakeJsonInteger(5); }), journalAuthority},
      {"a journal of another target folder name",
       Changed(base, [](JsonObject& m) { m["targetPathHint"] = MakeJsonString("/srv/install/other"); }),
       journalAuthority},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RecordRefusal(row.text), row.expected);
  }
}

// One pair of records with the expected verdict. The three strings are in the argument order of
// PortableRecordText, with the relaunch state before the outcome.
struct Step {
  const char* from[3];  // record state, relaunch state, verified outcome
  const char* to[3];
  bool accepted;
};

// Both texts of a step are valid records, so what is tested is only whether the second may follow
// the first.
TEST(PortableRecordAcceptance, RecordPairs) {
  // A step may repeat a record or move it forward, but not skip a stage: commitAccepted to
  // completed is refused because completedCleanupPending lies between them. Commit changes the
  // state and the relaunch together, as commitAccepted with notRequested is not a valid record.
  // Manual action can be entered from a cleanup state, dropping the outcome back to none, but not
  // from completed, and once there neither the state nor the relaunch may move.
  const std::vector<Step> steps = {
      {{"preparing", "notRequested", "none"}, {"preparing", "notRequested", "none"}, true},
      {{"preparing", "notRequested", "none"}, {"prepared", "notRequested", "none"}, true},
      {{"prepared", "notRequested", "none"}, {"commitAccepted", "launchPending", "none"}, true},
      {{"prepared", "launchPending", "none"}, {"commitAccepted", "launchPending", "none"}, true},
      {{"commitAccepted", "launchPending", "none"},
       {"completedCleanupPending", "launchPending", "newTarget"},
       true},
      {{"completedCleanupPending", "launchPending", "newTarget"},
       {"completed", "launchPending", "newTarget"},
       true},
      {{"completed", "launchPending", "newTarget"}, {"completed", "launchAttempting", "newTarget"}, true},
      {{"completed", "launchAttempting", "newTarget"}, {"completed", "launched", "newTarget"}, true},
      {{"rolledBack", "launchAttempting", "oldTarget"}, {"rolledBack", "launchFailed", "oldTarget"}, true},
      {{"prepared", "notRequested", "none"}, {"cancelling", "notRequested", "none"}, true},
      {{"cancelling", "notRequested", "none"},
       {"rolledBackCleanupPending", "notRequested", "oldTarget"},
       true},
      {{"rolledBackCleanupPending", "notRequested", "oldTarget"},
       {"rolledBack", "notRequested", "oldTarget"},
       true},
      {{"completedCleanupPending", "launchPending", "newTarget"},
       {"manualActionRequired", "launchPending", "none"},
       true},
      {{"preparing", "notRequested", "none"}, {"preparing", "launchPending", "none"}, true},
      // Refused.
      {{"completed", "launchPending", "newTarget"}, {"manualActionRequired", "launchPending", "none"}, false},
      {{"prepared", "notRequested", "none"}, {"preparing", "notRequested", "none"}, false},
      {{"completed", "launched", "newTarget"}, {"completed", "launchFailed", "newTarget"}, false},
      {{"rolledBack", "launchPending", "oldTarget"}, {"rolledBack", "notRequested", "oldTarget"}, false},
      {{"manualActionRequired", "notRequested", "none"},
       {"manualActionRequired", "launchPending", "none"},
       false},
      {{"manualActionRequired", "notRequested", "none"}, {"cancelling", "notRequested", "none"}, false},
      {{"commitAccepted", "launchPending", "none"}, {"completed", "launchPending", "newTarget"}, false},
      {{"preparing", "notRequested", "none"}, {"commitAccepted", "launchPending", "none"}, false},
      {{"cancelling", "notRequested", "none"},
       {"completedCleanupPending", "launchPending", "newTarget"},
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.from[0]) + "/" + step.from[1] + " -> " + step.to[0] + "/" + step.to[1]);
    const std::string from = PortableRecordText(step.from[0], step.from[1], step.from[2]);
    const std::string to = PortableRecordText(step.to[0], step.to[1], step.to[2]);
    // Validating both sides first makes sure that a refused step is refused for its order. An
    // invalid text would raise inside the decision and hide a mistake in the table.
    ASSERT_EQ(RecordRefusal(from), kNoError);
    ASSERT_EQ(RecordRefusal(to), kNoError);
    EXPECT_EQ(DecidePortableRecordPair(PortablePolicy(), kTransactionId, from, to),
              step.accepted ? WindowsPortableValidPairDecision::forwardTransition
                            : WindowsPortableValidPairDecision::notForwardTransition);
  }
  // From here on the traces are in the scope of the test body and add up, so a failure near the
  // end prints the earlier ones as well; the one set last describes the failing check.
  SCOPED_TRACE("a change of a fixed member, whatever the states");
  // Only the state and its companions may differ between two records of a transaction. The caller
  // id belongs to the fixed members, so changing it refuses the pair even though each text is
  // valid alone.
  const std::string moved = Changed(PortableRecordMembers("prepared"),
                                    [](JsonObject& m) { m["callerProcessId"] = MakeJsonInteger(778); });
  EXPECT_EQ(DecidePortableRecordPair(PortablePolicy(), kTransactionId, PortableRecordText(), moved),
            WindowsPortableValidPairDecision::notForwardTransition);
  SCOPED_TRACE("a commit that leaves the relaunch unrequested is no record at all");
  // The second text is invalid by itself, so the decision raises the validation message and does
  // not answer notForwardTransition. A caller has to be ready for both.
  EXPECT_EQ(ErrorMessage<std::exception>([&] {
              DecidePortableRecordPair(PortablePolicy(), kTransactionId, PortableRecordText("prepared"),
                                       PortableRecordText("commitAccepted"));
            }),
            Index(portable_index_message::kRecordAuthorityChanged));
  SCOPED_TRACE("a refused text raises out of the decision");
  EXPECT_EQ(ErrorMessage<std::exception>([&] {
              DecidePortableRecordPair(PortablePolicy(), kTransactionId, PortableRecordText(), "{ }");
            }),
            Index(portable_index_message::kRecordNotCanonical));
}

// The count may stay the same, which allows a repeated write, or rise by exactly one. From 2, both
// 2 and 3 are accepted and 1 is refused; from 1, a jump to 3 is refused.
TEST(PortableRecordAcceptance, AFailedRunCountStaysOrGrowsByOne) {
  struct Row {
    const char* name;
    std::int64_t from;
    std::int64_t to;
    bool accepted;
  };
  const std::vector<Row> rows = {{"the same count", 2, 2, true},
                                 {"one more", 2, 3, true},
                                 {"two more", 1, 3, false},
                                 {"one less", 2, 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The transaction id is part of each encoded count and is also passed separately, so a count
    // can be checked against the transaction it is used for.
    EXPECT_EQ(DecidePortableTransientFailureRunsPair(kTransactionId,
                                                     EncodeTransientFailureRuns(kTransactionId, row.from),
                                                     EncodeTransientFailureRuns(kTransactionId, row.to)),
              row.accepted ? WindowsPortableValidPairDecision::forwardTransition
                           : WindowsPortableValidPairDecision::notForwardTransition);
  }
  SCOPED_TRACE("a count of another transaction raises out of the decision");
  // Going from 1 to 2 would be an accepted step, so the foreign id in the second text is the only
  // reason to raise.
  EXPECT_EQ(ErrorMessage<std::exception>([] {
              DecidePortableTransientFailureRunsPair(
                  kTransactionId, EncodeTransientFailureRuns(kTransactionId, 1),
                  EncodeTransientFailureRuns("11111111-2222-4333-8444-555555555555", 2));
            }),
            persistent_message::kTransientFailureRunsInvalid);
}

// Tests the relaunch rule by itself, without building record texts, so it can also be asked about
// combinations that a valid record could not hold.
TEST(PortableRecordAcceptance, RelaunchSteps) {
  struct Row {
    const char* recordState;
    const char* from;
    const char* to;
    bool allowed;
  };
  // The record state decides which steps are open. A request is allowed in prepared but not after
  // manual action, and an attempt or its result needs completed or rolledBack. Hence launchPending
  // to launchAttempting is allowed in rolledBack and refused in prepared. An attempt cannot skip
  // the request, and a recorded result is final.
  const std::vector<Row> rows = {
      {"prepared", "notRequested", "notRequested", true},
      {"prepared", "notRequested", "launchPending", true},
      {"manualActionRequired", "notRequested", "launchPending", false},
      {"prepared", "launchPending", "launchAttempting", false},
      {"rolledBack", "launchPending", "launchAttempting", true},
      {"completed", "launchAttempting", "launched", true},
      {"completed", "launchAttempting", "launchFailed", true},
      {"completedCleanupPending", "launchAttempting", "launched", false},
      {"completed", "launched", "launchFailed", false},
      {"completed", "notRequested", "launchAttempting", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.recordState) + ": " + row.from + " -> " + row.to);
    EXPECT_EQ(IsRelaunchStateSuccessor(row.recordState, row.from, row.to), row.allowed);
  }
}

// Claims are tested in two parts: first single texts, then pairs in which the second text is
// proposed as the successor of the first.
TEST(PortableRecordAcceptance, Claims) {
  const std::string claimed = PortableClaimText("claimed");
  const std::string authority = Index(portable_index_message::kClaimAuthorityChanged);
  struct Refusal {
    const char* name;
    std::string text;
    std::string expected;
  };
  // As with records, a text that is not canonical has its own message, and wrong members share the
  // authority message. The resolver's process id and start identity must both be non-zero, and the
  // transaction id in the text must equal the one passed in.
  const std::vector<Refusal> refusals = {
      {"a claim", claimed, kNoError},
      {"not canonical", claimed + " ", Index(portable_index_message::kClaimNotCanonical)},
      {"schema 2",
       Changed(PortableClaimMembers(), [](JsonObject& m) { m["schemaVersion"] = MakeJsonInteger(2); }),
       authority},
      {"another transaction",
       Changed(PortableClaimMembers(),
               [](JsonObject& m) {
                 m["transactionId"] = MakeJsonString("00000000-0000-4000-8000-000000000000");
               }),
       authority},
      {"resolver 0",
       Changed(PortableClaimMembers(), [](JsonObject& m) { m["resolverProcessId"] = MakeJsonInteger(0); }),
       authority},
      {"start identity 0",
       Changed(PortableClaimMembers(),
               [](JsonObject& m) { m["resolverProcessStartIdentity"] = MakeJsonInteger(0); }),
       authority},
      {"an unknown state", PortableClaimText("released"), authority},
  };
  // The first row expects no error, which shows that the unchanged sample is valid and that the
  // later refusals come from the changes.
  for (const Refusal& row : refusals) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorMessage<std::exception>([&] { ValidatePortableResolverClaim(kTransactionId, row.text); }),
              row.expected);
  }

  struct Pair {
    const char* name;
    std::string first;
    std::string second;
    bool accepted;
  };
  // A claim by a different resolver, with its own nonce and process id 901, that has not been
  // consumed yet.
  const std::string takenOver = PortableClaimText("claimed", testing::kOtherNonce, 901);
  const std::string consumed = PortableClaimText("consumed");
  // An unconsumed claim may pass to another resolver, but only its current holder may consume it:
  // after the takeover by 901, a consumed text naming the first resolver is refused. Consuming is
  // final, so afterwards only the identical text is accepted. The caller is fixed throughout, and
  // a changed callerProcessId is refused even between two unconsumed claims.
  const std::vector<Pair> pairs = {
      {"the same claim again", claimed, claimed, true},
      {"another resolver takes an unconsumed claim over", claimed, takenOver, true},
      {"the holder consumes its claim", claimed, consumed, true},
      {"another resolver consumes a claim it does not hold", takenOver, consumed, false},
      {"the same consumed claim again", consumed, consumed, true},
      {"a consumed claim claimed again", consumed, claimed, false},
      {"a consumed claim taken over", consumed, PortableClaimText("consumed", testing::kOtherNonce, 901),
       false},
      {"another caller", claimed,
       Changed(PortableClaimMembers(), [](JsonObject& m) { m["callerProcessId"] = MakeJsonInteger(778); }),
       false},
  };
  // The decision gets both texts and the transaction id and keeps nothing between calls, so the
  // order of the rows does not matter.
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    EXPECT_EQ(DecidePortableClaimPair(kTransactionId, pair.first, pair.second),
              pair.accepted ? WindowsPortableValidPairDecision::forwardTransition
                            : WindowsPortableValidPairDecision::notForwardTransition);
  }
}

// A caller is matched by digest, signer and path together. Each refused row spoils one of these,
// or the record itself, and must end as notTransactionGeneration.
TEST(PortableRecordAcceptance, CallerClasses) {
  // The record is at its verified end with a relaunch still pending, and the rows use it unchanged
  // except the last, which replaces it with an empty object.
  const std::string record = PortableRecordText("completed", "launchPending", "newTarget");
  const std::string executable = "/srv/install/app/bin/glowmere-app";
  // Built to match what the record and policy expect of the payload, so a row can start from a
  // match and change one member.
  trust::RetainedExecutableIdentity payload;
  payload.authenticodeTrusted = true;
  payload.signerName = "Brightfold Inc";
  payload.sha256 = std::string(64, 'd');
  payload.path = executable;
  // Differs from the payload only in its digest, so the digest alone decides between
  // sealedApplication and expectedPayload.
  trust::RetainedExecutableIdentity sealed = payload;
  sealed.sha256 = testing::kPortableApplicationDigest;

  struct Row {
    const char* name;
    trust::RetainedExecutableIdentity identity;
    std::string callerPath;
    // Passed in as a plain flag: the caller of the classification says whether the path still
    // names the same file. False is enough to refuse an otherwise matching payload.
    bool stillNamed;
    std::string recordText;
    PortableRecoveryCallerClass expected;
  };
  // Works on a copy, so payload and sealed stay as they were for the other rows.
  const auto with = [](trust::RetainedExecutableIdentity identity,
                       const std::function<void(trust::RetainedExecutableIdentity&)>& change) {
    change(identity);
    return identity;
  };
  using enum PortableRecoveryCallerClass;
  // Paths are compared after dot segments are resolved, so /srv/install/app/./bin/glowmere-app
  // still matches, but letter case counts and App in place of app does not. The path rows change
  // only the caller's path and leave the one in the identity alone. A record text of {} gives
  // notTransactionGeneration and does not raise, unlike in the pair decisions above.
  const std::vector<Row> rows = {
      {"the sealed application", sealed, executable, true, record, sealedApplication},
      {"the sealed application that is also the payload",
       with(sealed, [](auto& id) { id.sha256 = testing::kPortableApplicationDigest; }), executable, true,
       record, sealedApplication},
      {"the expected payload", payload, executable, true, record, expectedPayload},
      {"the payload by another publisher", with(payload, [](auto& id) { id.signerName = "Someone"; }),
       executable, true, record, notTransactionGeneration},
      {"an untrusted file", with(payload, [](auto& id) { id.authenticodeTrusted = false; }), executable, true,
       record, notTransactionGeneration},
      {"a path that no longer names the file", payload, executable, false, record, notTransactionGeneration},
      {"another path", payload, "/srv/install/app/bin/other", true, record, notTransactionGeneration},
      {"a path through dot segments", payload, "/srv/install/app/./bin/glowmere-app", true, record,
       expectedPayload},
      {"another letter case", payload, "/srv/install/App/bin/glowmere-app", true, record,
       notTransactionGeneration},
      {"a refused record", payload, executable, true, "{}", notTransactionGeneration},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Called without ErrorMessage around it, so an exception from any row, including the one with
    // the refused record, would fail the test.
    EXPECT_EQ(ClassifyPortableRecoveryCaller(PortablePolicy(), kTransactionId, row.recordText, row.identity,
                                             row.callerPath, row.stillNamed),
              row.expected);
  }
}

}  // namespace
}  // namespace hoistwarden::recovery
