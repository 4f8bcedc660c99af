/*
 * Checks the text form of a journal record and the rules that compare two records. Side file names
 * are derived from a target name and a transaction id; a sample record is serialized, and the
 * parser either rebuilds it or throws a journal error with a fixed message. The later tests pair
 * up records and ask whether one may follow the other, whether both share the same authority, and
 * whether a cut-off text could be an interrupted write of the next step.
 */
#include "transactions/transaction_journal_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal_record_samples.h"
#include "pinned_scratch_directory.h"
#include "transactions/transaction_journal_messages.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using State = WindowsTransactionJournalState;
using testing::kTransactionId;
using testing::Replaced;
using testing::SampleRecord;

TEST(JournalFileNamesTest, DerivesEveryNameBesideTheTarget) {
  const JournalFileNames names = DeriveJournalFileNames("app", kTransactionId);
  // The id is part of the base, so two transactions on one target get separate prepared, backup
  // and journal names. The target lock name leaves the id out, so transactions on "app" all meet
  // at the same lock file.
  const std::string base = ".app.verna-lift-" + std::string(kTransactionId);
  EXPECT_EQ(names.preparedName, base + ".prepared");
  EXPECT_EQ(names.backupName, base + ".backup");
  EXPECT_EQ(names.journalName, base + ".journal.json");
  EXPECT_EQ(names.journalNextName, base + ".journal.json.next");
  EXPECT_EQ(names.lockNextName, base + ".lock.next");
  EXPECT_EQ(names.targetLockName, ".app.verna-lift.lock");
}

TEST(JournalFileNamesTest, RefusesIdsThatAreNotLowerCaseUuid4AndNamesThatAreNotOneComponent) {
  // Each id breaks one rule: the first has upper-case letters, the second has 1 where a version 4
  // id has a 4, and the third is 35 characters long instead of 36.
  for (const std::string_view id :
       {"3F2B8C1E-5D4A-4B6C-9E8F-1A2B3C4D5E6F", "3f2b8c1e-5d4a-1b6c-9e8f-1a2b3c4d5e6f",
        "3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6"}) {
    SCOPED_TRACE(id);
    testing::ExpectJournalError(
        [&] { DeriveJournalFileNames("app", id); },
        {journal_message::kTransactionIdRejected, WindowsTransactionJournalErrorKind::invalid});
  }
  // An empty name, the parent folder, a path of two parts and a name ending in a dot. Only the
  // error type is checked, so the message may differ between them.
  for (const std::string_view target : {"", "..", "a/b", "app."}) {
    SCOPED_TRACE(target);
    EXPECT_THROW(DeriveJournalFileNames(target, kTransactionId), WindowsTransactionJournalError);
  }
}

TEST(JournalRecordTest, SerializesCanonicallyAndParsesBackToTheSameText) {
  for (const State state : {State::prepared, State::backupCreated, State::targetActivated, State::completed,
                            State::manualActionRequired}) {
    const WindowsTransactionJournalRecord record = SampleRecord(state);
    const std::string text = SerializeJournalRecord(record);
    SCOPED_TRACE(text);
    EXPECT_TRUE(text.starts_with("{\"backupName\":")) << "keys in byte order";
    EXPECT_NE(text.find("\"state\":\"" + std::string(JournalStateText(state)) + "\""), std::string::npos);
    const WindowsTransactionJournalRecord parsed = ParseJournalRecord(text);
    // Canonical means one text per record: serializing the parsed record must give back the same
    // bytes, which also compares the serialized fields that have no check of their own here.
    EXPECT_EQ(SerializeJournalRecord(parsed), text);
    EXPECT_EQ(parsed.state, state);
    EXPECT_EQ(parsed.ownerProcessStartIdentity, record.ownerProcessStartIdentity);
  }
}

TEST(JournalRecordTest, WritesAStateOutsideTheTableAsManualActionRequired) {
  WindowsTransactionJournalRecord record = SampleRecord();
  // The value 9 has no entry in the state table. It must come out as the state that no forward
  // step leaves, not as an ordinary step.
  record.state = static_cast<State>(9);
  EXPECT_NE(SerializeJournalRecord(record).find("\"state\":\"manualActionRequired\""), std::string::npos);
}

TEST(JournalRecordTest, RefusesEveryTextThatIsNotAnAuthoritativeCanonicalRecord) {
  const std::string good = SerializeJournalRecord(SampleRecord());
  // A well-formed name that belongs to another transaction, so the row using it fails on the link
  // between name and id and not on the name's shape.
  const std::string otherPrepared = DeriveJournalFileNames("app", testing::kOtherTransactionId).preparedName;
  struct Row {
    const char* name;
    std::string text;
    std::string_view message;
  };
  // Each row spoils a good text in one way, and the message tells which check caught it. The extra
  // key "a" sorts before "backupName", so the keys stay in byte order and only the set of keys is
  // wrong. The added space leaves valid JSON that is merely not canonical.
  const std::vector<Row> rows = {
      {"empty", "", journal_message::kLengthRejected},
      {"longer than 64 KiB", good + std::string(65536, ' '), journal_message::kLengthRejected},
      {"space after a colon", Replaced(good, "\"state\":", "\"state\": "), journal_message::kNotCanonical},
      {"seventeenth key", Replaced(good, "{\"backupName\"", "{\"a\":1,\"backupName\""),
       journal_message::kUnknownOrMissingFields},
      {"unknown state", Replaced(good, "\"prepared\"", "\"rolledBack\""), journal_message::kUnknownState},
      {"truncated", good.substr(0, good.size() / 2), journal_message::kCorruptOrTorn},
      {"owner id as a string", Replaced(good, "\"ownerProcessId\":4242", "\"ownerProcessId\":\"4242\""),
       journal_message::kCorruptOrTorn},
      {"upper-case digest", Replaced(good, std::string(64, 'c'), std::string(64, 'C')),
       journal_message::kInvalidJournalSha256},
      {"upper-case transaction id", Replaced(good, "\"3f2b8c1e", "\"3F2B8C1E"),
       journal_message::kTransactionIdRejected},
      {"another transaction's prepared name",
       Replaced(good, "\"" + DeriveJournalFileNames("app", kTransactionId).preparedName + "\"",
                "\"" + otherPrepared + "\""),
       journal_message::kAuthorityMismatch},
      {"relative stage parent", Replaced(good, "\"/srv/install\"", "\"srv/install\""),
       journal_message::kAuthorityMismatch},
      {"doubled separator", Replaced(good, "\"/srv/install\"", "\"/srv//install\""),
       journal_message::kAuthorityMismatch},
      {"single-dot component", Replaced(good, "\"/srv/install\"", "\"/srv/./install\""),
       journal_message::kAuthorityMismatch},
      {"double-dot component", Replaced(good, "\"/srv/install\"", "\"/srv/x/../install\""),
       journal_message::kAuthorityMismatch},
      {"stage named as the target", Replaced(good, "\"app.stage\"", "\"app\""),
       journal_message::kAuthorityMismatch},
      {"owner id zero", Replaced(good, "\"ownerProcessId\":4242", "\"ownerProcessId\":0"),
       journal_message::kAuthorityMismatch},
      {"schema 3", Replaced(good, "\"schemaVersion\":2", "\"schemaVersion\":3"),
       journal_message::kAuthorityMismatch},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ExpectJournalError([&] { ParseJournalRecord(row.text); },
                                {row.message, WindowsTransactionJournalErrorKind::invalid});
  }
}

TEST(JournalRecordTest, RefusesAStageParentThatIsNotADirectory) {
  WindowsTransactionJournalRecord record = SampleRecord();
  record.stageParentIdentity = testing::SampleIdentity(1, false);
  // Both calls run inside the lambda, so the test accepts the refusal from the serializer as well
  // as from the parser.
  testing::ExpectJournalError(
      [&] { ParseJournalRecord(SerializeJournalRecord(record)); },
      {journal_message::kAuthorityMismatch, WindowsTransactionJournalErrorKind::invalid});
}

TEST(JournalRecordTest, MovesOnlyOneStepForwardAndNeverToOrFromManualAction) {
  const std::vector<State> order = {State::prepared, State::backupCreated, State::targetActivated,
                                    State::completed, State::manualActionRequired};
  for (std::size_t from = 0; from < order.size(); ++from) {
    for (std::size_t to = 0; to < order.size(); ++to) {
      SCOPED_TRACE(std::string(JournalStateText(order[from])) + " -> " +
                   std::string(JournalStateText(order[to])));
      // Index 4 is manualActionRequired. The bound on "to" matters for completed (3), because 4
      // would otherwise pass as its next step. Of the 25 pairs, 7 are allowed: four that stay and
      // three that advance.
      const bool expected = from < 4 && to < 4 && (to == from || to == from + 1);
      EXPECT_EQ(SampleRecord(order[from]).isForwardTransitionTo(SampleRecord(order[to])), expected);
    }
  }
}

TEST(JournalRecordTest, SharesAuthorityOnlyWhenEveryFieldButTheStateIsEqual) {
  const WindowsTransactionJournalRecord record = SampleRecord();
  // The states are three steps apart, yet the authority is the same, because the state is the one
  // field left out of the comparison.
  EXPECT_TRUE(record.sameAuthorityAs(SampleRecord(State::completed)));
  WindowsTransactionJournalRecord otherOwner = SampleRecord(State::backupCreated);
  // The owner's process id stays equal and only its start identity differs. That is enough to
  // refuse the step from prepared to backupCreated, which would be legal by state alone.
  otherOwner.ownerProcessStartIdentity += 1;
  EXPECT_FALSE(record.sameAuthorityAs(otherOwner));
  EXPECT_FALSE(record.isForwardTransitionTo(otherOwner));
  EXPECT_FALSE(
      record.isForwardTransitionTo(SampleRecord(State::backupCreated, testing::kOtherTransactionId)));
}

TEST(JournalRecordTest, TakesOnlyPrefixesOfTheSameOrNextStateForTornWrites) {
  const WindowsTransactionJournalRecord prepared = SampleRecord(State::prepared);
  const std::string backupText = SerializeJournalRecord(SampleRecord(State::backupCreated));
  const std::string activatedText = SerializeJournalRecord(SampleRecord(State::targetActivated));
  // The searched text is 9 characters long, so this is the offset of the first letter of the state
  // value. Adding 3 keeps "tar" or "bac", just enough to tell which state was being written.
  const std::size_t stateValue = activatedText.find("\"state\":\"") + 9;
  EXPECT_TRUE(prepared.isTornWriteOf(""));
  // The cut comes before the state value, so this prefix fits a write of prepared as well as one
  // of backupCreated.
  EXPECT_TRUE(prepared.isTornWriteOf(backupText.substr(0, 100)));
  EXPECT_TRUE(prepared.isTornWriteOf(backupText.substr(0, backupText.size() - 1)));
  EXPECT_FALSE(prepared.isTornWriteOf(backupText)) << "a complete text is no torn write";
  EXPECT_FALSE(prepared.isTornWriteOf(activatedText.substr(0, stateValue + 3))) << "two steps ahead";
  // From completed only completed itself could be written, and "bac" does not begin that word.
  EXPECT_FALSE(SampleRecord(State::completed).isTornWriteOf(backupText.substr(0, stateValue + 3)));
  EXPECT_FALSE(prepared.isTornWriteOf(backupText.substr(0, 100) + "x"));
}

}  // namespace
}  // namespace hoistwarden::transactions
