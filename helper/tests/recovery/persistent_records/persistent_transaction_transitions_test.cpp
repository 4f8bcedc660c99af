/*
 * Runs the persistent transaction operations against an index built on scratch roots and checks
 * what the stored record says afterwards. The fixture writes a record straight into a chosen start
 * state, a test runs one operation on it, and the record is read back through the same index.
 * Refused and repeated calls are also checked at file level, so that a needless write shows up
 * even when the content is equal. Further tests cover creation, a missing id, the rewrite of an
 * older schema and the adapters that turn a recovery outcome into record steps. The recovery
 * decision and relaunch classification tests need no index and run without the fixture.
 */
#include "recovery/persistent_records/persistent_transaction_transitions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error_message.h"
#include "persistent_index_fixture.h"
#include "platform/registry_store.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::SampleTransactionRecord;
using Error = WindowsPersistentRecoveryError;

// The prefix is 24 characters and the number fills the last 12 as zero-padded lowercase hex, so
// the 36 characters and the terminator fill the buffer of 37 exactly. For example, 999 ends the id
// in 0000000003e7.
std::string TransitionTransactionId(int number) {
  char id[37];
  std::snprintf(id, sizeof id, "3f2b8c1e-5d4a-4b6c-9e8f-%012x", number);
  return id;
}

// Identity of a stored value file at one moment. A write that replaces the file changes the inode,
// and one that rewrites it in place changes the modification time, so both are needed to show that
// nothing was written.
struct ValueFile {
  ino_t inode = 0;
  timespec modified{};
};

// Gives each test its own scratch roots and index. Tests that use it are skipped unless they run
// as root, while the plain TEST cases in this file run for any user.
class PersistentTransitionTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and the test body is then not run, so the bodies may dereference
  // index_ without checking that it holds a value.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootForIndexMessage;
    }
    index_.emplace(policy_, -1, true, scratch_.roots());
  }

  // Stores a record of a fresh transaction in the given state.
  std::string store(std::string_view state, std::string_view outcome, std::string_view relaunch) {
    // Incrementing before use makes the first id of a test end in 1 and keeps the ids within one
    // test distinct. The counter starts again with each test because the fixture object is new.
    const std::string id = TransitionTransactionId(++transactions_);
    PersistentTransactionRecord record = SampleTransactionRecord(id, state);
    // The sample supplies the rest of the record; outcome and relaunch state are set here so that
    // a test can begin in the middle of a transaction without running the earlier operations.
    record.verifiedOutcome = outcome;
    record.relaunchState = relaunch;
    index_->createRecord(record);
    return id;
  }

  // Reads the file behind the Record value directly, past the index, because the index reports
  // content and not whether a write took place.
  ValueFile valueFile(const std::string& id) const {
    const std::string path = (scratch_.indexKeyDirectory(policy_) / id / "Record.value").string();
    // The struct keyword is required because the function stat has the same name as the type. The
    // braces zero it, so a failed call returns zeros along with the recorded test failure.
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {status.st_ino, status.st_mtim};
  }

  // Declared before index_, so it is destroyed after it and the index never outlives the roots it
  // was built on.
  testing::PersistentIndexScratch scratch_;
  trust::WindowsHelperPolicy policy_ = testing::PersistentPolicy();
  // Optional so that construction can wait until SetUp has checked for root.
  std::optional<PersistentTransactionIndex> index_;
  int transactions_ = 0;
};

using Operation = std::function<void(const PersistentTransactionIndex&, const std::string&)>;

// The defaults are the values of a transaction that has neither an outcome nor a relaunch request,
// so {"preparing"} means preparing, none, notRequested.
struct Start {
  std::string_view state;
  std::string_view outcome = "none";
  std::string_view relaunch = "notRequested";
};

// Has no defaults, unlike Start, so that a row spells out the outcome and relaunch state it
// expects, including those the operation must leave alone.
struct End {
  std::string_view state;
  std::string_view outcome;
  std::string_view relaunch;
};

// Each row is one operation on one start state. A row either takes a step, is refused with a
// message, or repeats a step already taken; the last two must leave the value file as it was.
TEST_F(PersistentTransitionTest, EachOperationTakesOnlyItsLegalStepsAndWritesNoRepeat) {
  const std::string journal = SampleTransactionRecord().journalCanonical;
  // The journal is built from the id of the stored record, as store does, so it matches what the
  // record holds. The row with another journal appends a space to a sample journal to provoke the
  // refusal.
  const Operation prepare = [&](auto& index, auto& id) {
    MarkPersistentPrepared(index, id, SampleTransactionRecord(id).journalCanonical);
  };
  const Operation commit = [](auto& index, auto& id) { AcceptPersistentCommit(index, id); };
  const Operation cancel = [](auto& index, auto& id) { BeginPersistentCancel(index, id); };
  // Returns an operation that outlives this call, so the inner lambda copies the two views. They
  // point at string literals, which stay valid until the rows have run.
  const auto cleanup = [](std::string_view state, std::string_view outcome) -> Operation {
    return [=](auto& index, auto& id) { MarkPersistentCleanupPending(index, id, state, outcome); };
  };
  const auto terminal = [](std::string_view state, std::string_view outcome) -> Operation {
    return [=](auto& index, auto& id) { RecordPersistentTerminalOutcome(index, id, state, outcome); };
  };
  const Operation request = [](auto& index, auto& id) { RequestPersistentRelaunch(index, id); };
  const Operation attempt = [](auto& index, auto& id) { BeginPersistentRelaunchAttempt(index, id); };
  const auto relaunched = [](bool launched) -> Operation {
    return [=](auto& index, auto& id) { RecordPersistentRelaunchOutcome(index, id, launched); };
  };
  // Start states shared by several rows. All three keep launchPending, since a relaunch requested
  // at commit stays pending until an attempt begins.
  const Start committed{"commitAccepted", "none", "launchPending"};
  const Start completedPending{"completedCleanupPending", "newTarget", "launchPending"};
  const Start completed{"completed", "newTarget", "launchPending"};
  // Message and end are read together. An empty message with an end is a step, an empty message
  // without one is a silent repeat, and a message without an end is a refusal.
  struct Row {
    const char* name;
    Start start;
    Operation operation;
    std::string_view message;  // empty when the operation succeeds
    std::optional<End> end;    // nullopt: nothing written
  };
  // Repeats are not treated alike: a second prepare or commit is refused, while a second cancel,
  // cleanup, terminal outcome, request, attempt or launch result succeeds without writing. Commit
  // moves notRequested to launchPending in the same step, and cancel keeps whatever relaunch state
  // it finds, so a committed record ends as cancelling with launchPending. The completed state is
  // reached only through completedCleanupPending; going there straight from commitAccepted is
  // refused.
  const std::vector<Row> rows = {
      {"prepare", {"preparing"}, prepare, "", End{"prepared", "none", "notRequested"}},
      {"prepare twice", {"prepared"}, prepare, persistent_message::kNotPreparing, std::nullopt},
      {"prepare with another journal",
       {"preparing"},
       [&](auto& index, auto& id) { MarkPersistentPrepared(index, id, journal + " "); },
       persistent_message::kPreparedJournalChanged,
       std::nullopt},
      {"commit", {"prepared"}, commit, "", End{"commitAccepted", "none", "launchPending"}},
      {"commit twice", committed, commit, persistent_message::kNotPrepared, std::nullopt},
      {"cancel while preparing", {"preparing"}, cancel, "", End{"cancelling", "none", "notRequested"}},
      {"cancel when committed", committed, cancel, "", End{"cancelling", "none", "launchPending"}},
      {"cancel twice", {"cancelling"}, cancel, "", std::nullopt},
      {"cancel after the swap", completedPending, cancel, persistent_message::kNotCancellable, std::nullopt},
      {"completed cleanup pending", committed, cleanup("completedCleanupPending", "newTarget"), "",
       End{"completedCleanupPending", "newTarget", "launchPending"}},
      {"completed cleanup pending twice", completedPending, cleanup("completedCleanupPending", "newTarget"),
       "", std::nullopt},
      {"completed cleanup pending when cancelling",
       {"cancelling"},
       cleanup("completedCleanupPending", "newTarget"),
       persistent_message::kCleanupPendingTransitionInvalid,
       std::nullopt},
      {"rolled-back cleanup pending",
       {"cancelling"},
       cleanup("rolledBackCleanupPending", "oldTarget"),
       "",
       End{"rolledBackCleanupPending", "oldTarget", "notRequested"}},
      {"completed straight from commit", committed, terminal("completed", "newTarget"),
       persistent_message::kTerminalTransitionInvalid, std::nullopt},
      {"completed", completedPending, terminal("completed", "newTarget"), "",
       End{"completed", "newTarget", "launchPending"}},
      {"completed twice", completed, terminal("completed", "newTarget"), "", std::nullopt},
      {"rolled back after completion", completed, terminal("rolledBack", "oldTarget"),
       persistent_message::kTerminalStateImmutable, std::nullopt},
      {"manual action keeps a pending relaunch", committed, terminal("manualActionRequired", "none"), "",
       End{"manualActionRequired", "none", "launchPending"}},
      {"request a relaunch", {"prepared"}, request, "", End{"prepared", "none", "launchPending"}},
      {"request a relaunch twice", committed, request, "", std::nullopt},
      {"request a relaunch after manual action",
       {"manualActionRequired"},
       request,
       persistent_message::kCannotRequestRelaunch,
       std::nullopt},
      {"request a relaunch after it ran",
       {"completed", "newTarget", "launched"},
       request,
       persistent_message::kRelaunchAlreadyDecided,
       std::nullopt},
      {"attempt", completed, attempt, "", End{"completed", "newTarget", "launchAttempting"}},
      {"attempt twice", {"rolledBack", "oldTarget", "launchAttempting"}, attempt, "", std::nullopt},
      {"attempt before the outcome", committed, attempt, persistent_message::kRelaunchNeedsTerminalOutcome,
       std::nullopt},
      {"attempt after it ran",
       {"completed", "newTarget", "launched"},
       attempt,
       persistent_message::kRelaunchAttemptInvalid,
       std::nullopt},
      {"launched",
       {"completed", "newTarget", "launchAttempting"},
       relaunched(true),
       "",
       End{"completed", "newTarget", "launched"}},
      {"launch failed",
       {"rolledBack", "oldTarget", "launchAttempting"},
       relaunched(false),
       "",
       End{"rolledBack", "oldTarget", "launchFailed"}},
      {"launched twice", {"completed", "newTarget", "launched"}, relaunched(true), "", std::nullopt},
      {"launched without an attempt", completed, relaunched(true),
       persistent_message::kRelaunchOutcomeInvalid, std::nullopt},
      {"launched before the outcome", committed, relaunched(true),
       persistent_message::kRelaunchOutcomeNeedsTerminalOutcome, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh record for each row keeps one row's result from becoming the next row's start.
    const std::string id = store(row.start.state, row.start.outcome, row.start.relaunch);
    const PersistentTransactionRecord before = *index_->readRecord(id);
    // Taken after the record is stored and before the operation runs, so any difference found
    // later comes from the operation.
    const ValueFile file = valueFile(id);
    const std::string raised = ErrorMessage<Error>([&] { row.operation(*index_, id); });
    // An empty message in the row stands for success, which ErrorMessage reports as kNoError.
    EXPECT_EQ(raised, row.message.empty() ? testing::kNoError : row.message);
    const PersistentTransactionRecord after = *index_->readRecord(id);
    const ValueFile afterFile = valueFile(id);
    // Covers refusals and silent repeats alike. Equal records alone would not be enough, because
    // rewriting the same content also leaves them equal.
    if (!row.end) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(afterFile.inode, file.inode) << "the value was written";
      EXPECT_EQ(afterFile.modified.tv_sec, file.modified.tv_sec);
      EXPECT_EQ(afterFile.modified.tv_nsec, file.modified.tv_nsec);
      continue;
    }
    EXPECT_EQ(after.recordState, row.end->state);
    EXPECT_EQ(after.verifiedOutcome, row.end->outcome);
    EXPECT_EQ(after.relaunchState, row.end->relaunch);
  }
}

// Nothing is stored in this test, so no operation can find its record. Most report the same
// message as for a record in the wrong state; only the cleanup and terminal operations say that
// the transaction is unavailable.
TEST_F(PersistentTransitionTest, AMissingRecordGivesEachOperationsOwnMessage) {
  const std::string id = TransitionTransactionId(999);
  struct Row {
    const char* name;
    std::function<void()> operation;
    std::string_view message;
  };
  // The two rows with a wrong outcome get a different message from their neighbours although the
  // record is missing in both. The state and outcome pair is judged on the arguments alone:
  // completedCleanupPending goes with newTarget, so oldTarget is refused first.
  const std::vector<Row> rows = {
      {"prepare", [&] { MarkPersistentPrepared(*index_, id, "{}"); }, persistent_message::kNotPreparing},
      {"commit", [&] { AcceptPersistentCommit(*index_, id); }, persistent_message::kNotPrepared},
      {"cancel", [&] { BeginPersistentCancel(*index_, id); }, persistent_message::kNotCancellable},
      {"cleanup pending",
       [&] { MarkPersistentCleanupPending(*index_, id, "completedCleanupPending", "newTarget"); },
       persistent_message::kTransactionUnavailable},
      {"cleanup pending with the wrong outcome, before any read",
       [&] { MarkPersistentCleanupPending(*index_, id, "completedCleanupPending", "oldTarget"); },
       persistent_message::kCleanupPendingStateInvalid},
      {"terminal", [&] { RecordPersistentTerminalOutcome(*index_, id, "rolledBack", "oldTarget"); },
       persistent_message::kTransactionUnavailable},
      {"terminal with the wrong outcome",
       [&] { RecordPersistentTerminalOutcome(*index_, id, "completed", "none"); },
       persistent_message::kTerminalStateInvalid},
      {"request", [&] { RequestPersistentRelaunch(*index_, id); },
       persistent_message::kCannotRequestRelaunch},
      {"attempt", [&] { BeginPersistentRelaunchAttempt(*index_, id); },
       persistent_message::kRelaunchNeedsTerminalOutcome},
      {"outcome", [&] { RecordPersistentRelaunchOutcome(*index_, id, true); },
       persistent_message::kRelaunchOutcomeNeedsTerminalOutcome},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorMessage<Error>(row.operation), row.message);
  }
  // A wrong pair is refused before the record is read: an id that a read would refuse is not looked at.
  EXPECT_EQ(ErrorMessage<Error>([&] {
              MarkPersistentCleanupPending(*index_, "not an id", "completedCleanupPending", "oldTarget");
            }),
            persistent_message::kCleanupPendingStateInvalid);
}

// Refused creations come first and the successful one after them under the same id. It could not
// succeed if an earlier refusal had left a record behind, because an existing id is refused.
TEST_F(PersistentTransitionTest, CreatesARecordInPreparingOnceAndRefusesAnotherOfTheSameId) {
  const std::string journal = SampleTransactionRecord().journalCanonical;
  // The first argument becomes callerProcessId, and a zero there also sets executorStartIdentity
  // to zero; executorProcessId stays 4242. The target path contains a dot-dot segment on purpose,
  // which the check on targetPathHint below relies on.
  const auto create = [&](std::uint32_t executor, std::int64_t callerStart, const std::string& nonce) {
    CreatePersistentTransaction(
        *index_, {.transactionId = testing::kTransactionId,
                  .transactionKind = "directoryReplace",
                  .targetPath = "/srv/install/x/../app",
                  .journal = journal,
                  .processes = {.executorProcessId = 4242,
                                .executorStartIdentity = executor == 0 ? 0 : 133500000000000000LL,
                                .callerProcessId = executor,
                                .callerStartIdentity = callerStart},
                  .recoveryReadyNonce = nonce});
  };
  EXPECT_EQ(ErrorMessage<Error>([&] { create(0, 1, testing::kIndexReadyNonce); }),
            persistent_message::kProcessIdentitiesInvalid);
  EXPECT_EQ(ErrorMessage<Error>([&] { create(7, 0, testing::kIndexReadyNonce); }),
            persistent_message::kProcessIdentitiesInvalid);
  // A nonce of the wrong form shares its message with the zero process identities above.
  EXPECT_EQ(ErrorMessage<Error>([&] { create(7, 1, "short"); }),
            persistent_message::kProcessIdentitiesInvalid);
  // The id is well formed except for its upper-case hex digits, and the other members are
  // acceptable, so the refusal is about letter case alone.
  EXPECT_EQ(ErrorMessage<Error>([&] {
              CreatePersistentTransaction(*index_, {.transactionId = "3F2B8C1E-5D4A-4B6C-9E8F-1A2B3C4D5E6F",
                                                    .transactionKind = "directoryReplace",
                                                    .targetPath = "/srv/install/app",
                                                    .journal = journal,
                                                    .processes = {.executorProcessId = 4242,
                                                                  .executorStartIdentity = 1,
                                                                  .callerProcessId = 7,
                                                                  .callerStartIdentity = 1},
                                                    .recoveryReadyNonce = testing::kIndexReadyNonce});
            }),
            persistent_message::kTransactionIdInvalid);
  // An assertion, because the next line dereferences the record this call has to create.
  ASSERT_EQ(ErrorMessage<Error>([&] { create(7, 1, testing::kIndexReadyNonce); }), testing::kNoError);
  const PersistentTransactionRecord record = *index_->readRecord(testing::kTransactionId);
  EXPECT_EQ(record.recordState, "preparing");
  // The path was given as /srv/install/x/../app, so the stored hint shows that dot segments are
  // resolved before the record is written.
  EXPECT_EQ(record.targetPathHint, "/srv/install/app");
  EXPECT_EQ(record.journalCanonical, journal);
  EXPECT_EQ(record.callerProcessId, 7U);
  // Uses another caller id and start identity than the stored record, so an overwrite would show
  // in the comparison that follows.
  EXPECT_EQ(ErrorMessage<Error>([&] { create(8, 2, testing::kIndexReadyNonce); }),
            persistent_message::kTransactionIdExists);
  EXPECT_EQ(*index_->readRecord(testing::kTransactionId), record);
}

// An older record stays as it is while it is only read; the next operation that writes it stores
// the current schema and adds the transaction kind.
TEST_F(PersistentTransitionTest, RewritingASchema3RecordStoresSchema4WithItsImpliedKind) {
  // Creating the record through the index makes its key exist. The value is then replaced
  // underneath with a schema 3 encoding of the same id and state.
  const std::string id = store("prepared", "none", "notRequested");
  PersistentTransactionRecord record = SampleTransactionRecord(id, "prepared");
  record.schemaVersion = 3;
  platform::OwnedRegKey key;
  ASSERT_EQ(platform::OpenRegistryKey(scratch_.roots().registry, platform::RegistryView::view64,
                                      "SOFTWARE\\VernaLift\\Transactions\\" +
                                          PersistentIndexBindingDigest(policy_.texts()) + "\\" + id,
                                      key),
            0);
  ASSERT_EQ(platform::SetRegistryValue(key, "Record", platform::kRegBinary,
                                       EncodePersistentTransactionRecord(record)),
            0);
  // Shows that the planted value is accepted and that the version is reported as stored, not
  // raised on reading.
  EXPECT_EQ(index_->readRecord(id)->schemaVersion, 3);
  // Cancel serves here simply as an operation that is legal from prepared and therefore writes the
  // record.
  BeginPersistentCancel(*index_, id);
  platform::RegistryValue stored;
  // The raw bytes are checked, since they show what was really written, independent of how a read
  // fills in the decoded record.
  ASSERT_EQ(platform::ReadRegistryValue(key, "Record", 1048576, stored), 0);
  EXPECT_NE(stored.bytes.find("\"schemaVersion\":4"), std::string::npos);
  EXPECT_NE(stored.bytes.find("\"transactionKind\":\"directoryReplace\""), std::string::npos);
  EXPECT_EQ(index_->readRecord(id)->recordState, "cancelling");
}

// A settled transaction gives 0 whatever else is true. Otherwise exactly one side must match: new
// alone gives 1, but only in commitAccepted, and old alone gives 2 in preparing, prepared,
// commitAccepted or cancelling. The remaining rows give 3, so prepared with only the new side
// matching is 3, not 1.
TEST(PersistentRecoveryDecisionTest, DecidesTheDirectionOnlyWhereTheRecordAllowsIt) {
  struct Row {
    std::string_view state;
    bool settled;
    bool matchesNew;
    bool matchesOld;
    int direction;
  };
  const std::vector<Row> rows = {
      {"commitAccepted", true, true, false, 0},   {"commitAccepted", false, true, true, 3},
      {"commitAccepted", false, false, false, 3}, {"commitAccepted", false, true, false, 1},
      {"prepared", false, true, false, 3},        {"cancelling", false, true, false, 3},
      {"preparing", false, false, true, 2},       {"prepared", false, false, true, 2},
      {"commitAccepted", false, false, true, 2},  {"cancelling", false, false, true, 2},
      {"completed", false, false, true, 3},       {"rolledBackCleanupPending", false, false, true, 3},
  };
  for (const Row& row : rows) {
    // The rows have no names, so the trace is put together from the inputs, for example
    // "commitAccepted new old".
    SCOPED_TRACE(std::string(row.state) + (row.settled ? " settled" : "") + (row.matchesNew ? " new" : "") +
                 (row.matchesOld ? " old" : ""));
    EXPECT_EQ(DecidePersistentRecoveryDirection(row.state, row.settled, row.matchesNew, row.matchesOld),
              row.direction);
  }
}

// An attempt with no recorded result falls in the same class as a failed launch. The last case
// shows that the match is case-sensitive and that an unknown state raises instead of getting a
// class.
TEST(PersistentRecoveryDecisionTest, ClassifiesEveryRelaunchState) {
  EXPECT_EQ(ClassifyPersistentRelaunchState("notRequested"), 0);
  EXPECT_EQ(ClassifyPersistentRelaunchState("launchPending"), 1);
  EXPECT_EQ(ClassifyPersistentRelaunchState("launched"), 2);
  EXPECT_EQ(ClassifyPersistentRelaunchState("launchAttempting"), 3);
  EXPECT_EQ(ClassifyPersistentRelaunchState("launchFailed"), 3);
  EXPECT_EQ(ErrorMessage<Error>([] { ClassifyPersistentRelaunchState("Launched"); }),
            persistent_message::kRelaunchStateInvalid);
}

// The context is built from the same policy and roots as index_, so what the adapters write can be
// read back through the fixture's index.
TEST_F(PersistentTransitionTest, TheOutcomeAdaptersMoveTheRecordThroughCleanupToItsEnd) {
  PersistentRecoveryContext context(policy_, scratch_.roots());
  const std::string forward = store("commitAccepted", "none", "launchPending");
  const std::string back = store("cancelling", "none", "notRequested");
  const std::string untouched = store("commitAccepted", "none", "launchPending");
  using transactions::DirectoryRecoveryOutcome;
  // The cleanup adapter has to run before the terminal one, because a record cannot go from
  // commitAccepted straight to completed. The same order applies to the rollback below.
  PersistentCleanupPendingAdapter(context, forward)(DirectoryRecoveryOutcome::rolledForward);
  PersistentTerminalOutcomeAdapter(context, forward)(DirectoryRecoveryOutcome::rolledForward);
  PersistentCleanupPendingAdapter(context, back)(DirectoryRecoveryOutcome::rolledBack);
  PersistentTerminalOutcomeAdapter(context, back)(DirectoryRecoveryOutcome::rolledBack);
  // These outcomes prove neither the new nor the old target, so both adapters must leave the
  // record alone. Even manualActionRequired does not move it to the state of that name.
  for (const DirectoryRecoveryOutcome other :
       {DirectoryRecoveryOutcome::nothingToRecover, DirectoryRecoveryOutcome::retryLater,
        DirectoryRecoveryOutcome::manualActionRequired}) {
    PersistentCleanupPendingAdapter(context, untouched)(other);
    PersistentTerminalOutcomeAdapter(context, untouched)(other);
  }
  EXPECT_EQ(index_->readRecord(forward)->recordState, "completed");
  EXPECT_EQ(index_->readRecord(forward)->verifiedOutcome, "newTarget");
  EXPECT_EQ(index_->readRecord(back)->recordState, "rolledBack");
  EXPECT_EQ(index_->readRecord(back)->verifiedOutcome, "oldTarget");
  EXPECT_EQ(index_->readRecord(untouched)->recordState, "commitAccepted");
}

}  // namespace
}  // namespace hoistwarden::recovery
