/*
 * Checks ReadBoundDirectoryJournal, which finds the journal beside the target and returns it only
 * when it fits the transaction record. The fixture keeps one prepared journal: record() embeds it
 * in a transaction record as canonical text with its digest, and persist() writes a durable
 * journal to the scratch directory. Each test then lets the two sides agree or differ in one
 * respect: file absent, state, binding or parent identity.
 */
#include "recovery/checks/bound_directory_journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error_message.h"
#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/persistent_records/persistent_index_fixture.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "scratch_directory.h"
#include "transactions/file_identity.h"
#include "transactions/pinned_directory.h"
#include "transactions/transaction_journal.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using transactions::WindowsTransactionJournalRecord;
using transactions::WindowsTransactionJournalState;
using Error = WindowsPersistentRecoveryError;

// A transaction on "<scratch>/app": the record carries the prepared journal, and the test decides
// which durable journal lies beside the target.
class BoundDirectoryJournalTest : public ::testing::Test {
 protected:
  BoundDirectoryJournalTest() : parent_(transactions::PinDirectoryPath(scratch_.path().string()).handle) {
    prepared_ = testing::SampleRecord();
    // The sample's parent identity is replaced with that of the real scratch directory, since the
    // reader refuses a journal whose parent does not match, as the last test shows.
    prepared_.parentIdentity = transactions::QueryFileIdentityRejectingLinks(parent_);
  }

  PersistentTransactionRecord record(std::string_view state) const {
    PersistentTransactionRecord record = testing::SampleTransactionRecord(testing::kTransactionId, state);
    record.targetPathHint = scratch_ / "app";
    record.journalCanonical = transactions::SerializeJournalRecord(prepared_);
    // The digest covers the exact canonical text, so it must be computed after that text is set.
    record.journalSha256 = PersistentSha256Hex(record.journalCanonical);
    return record;
  }

  // Writes `durable` as the journal, stepping through every state before it.
  void persist(WindowsTransactionJournalRecord durable) const {
    transactions::WindowsTransactionJournal journal(
        parent_, transactions::DeriveJournalFileNames(durable.targetName, durable.transactionId));
    // The target state is saved first because the loop overwrites durable.state on each step.
    const WindowsTransactionJournalState last = durable.state;
    // Walking the enum by adding one relies on the states being numbered consecutively from
    // prepared. A durable state of prepared gives a single write.
    for (auto state = WindowsTransactionJournalState::prepared; state <= last;
         state = static_cast<WindowsTransactionJournalState>(static_cast<std::uint32_t>(state) + 1)) {
      durable.state = state;
      journal.persistTransition(durable);
    }
  }

  // Members are initialised in this order, and parent_ pins the path of scratch_, so scratch_ must
  // stay declared before it.
  testing::ScratchDirectory scratch_;
  platform::FileHandle parent_;
  WindowsTransactionJournalRecord prepared_;
};

TEST_F(BoundDirectoryJournalTest, NoJournalFileIsNone) {
  // An absent file is an empty result, not an error.
  EXPECT_FALSE(ReadBoundDirectoryJournal(record("preparing")).has_value());
}

TEST_F(BoundDirectoryJournalTest, ReturnsTheDurableJournalWhileItsStateFollowsTheRecord) {
  struct Row {
    WindowsTransactionJournalState journal;
    std::string_view record;
    std::string message;
  };
  const std::string ok = testing::kNoError;
  const std::string notMonotonic(recovery_check_message::kJournalStateNotMonotonic);
  // How far the journal may have moved depends on the state in the record: backupCreated is
  // accepted under commitAccepted but refused under prepared, where no commit was accepted yet.
  const std::vector<Row> rows = {
      {WindowsTransactionJournalState::prepared, "preparing", ok},
      {WindowsTransactionJournalState::prepared, "cancelling", ok},
      {WindowsTransactionJournalState::backupCreated, "commitAccepted", ok},
      {WindowsTransactionJournalState::completed, "commitAccepted", ok},
      {WindowsTransactionJournalState::backupCreated, "prepared", notMonotonic},
      {WindowsTransactionJournalState::targetActivated, "cancelling", notMonotonic},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(transactions::JournalStateText(row.journal)) + " / " + std::string(row.record));
    WindowsTransactionJournalRecord durable = prepared_;
    durable.state = row.journal;
    persist(durable);
    BoundDirectoryJournal read;
    EXPECT_EQ(ErrorMessage<Error>([&] { read = ReadBoundDirectoryJournal(record(row.record)); }),
              row.message);
    if (row.message == ok) {
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->state, row.journal);
    }
    // Removing the file lets the next row start again from prepared, instead of stepping back from
    // the state this row reached. The names must match those persist() derived from the sample
    // record.
    transactions::WindowsTransactionJournal(
        parent_, transactions::DeriveJournalFileNames("app", testing::kTransactionId))
        .removeJournalFile();
  }
}

TEST_F(BoundDirectoryJournalTest, RefusesAJournalOfAnotherBindingOrParent) {
  WindowsTransactionJournalRecord other = prepared_;
  // The file names come only from the target name and transaction id, so this journal is still
  // found in the usual place and is refused for its content.
  other.originalStageName = "app.other-stage";
  persist(other);
  EXPECT_EQ(ErrorMessage<Error>([&] { ReadBoundDirectoryJournal(record("preparing")); }),
            recovery_check_message::kJournalBindingChanged);

  // Only the record's side changes here. The journal on disk still has the other stage name, yet
  // the parent mismatch decides the message.
  prepared_.parentIdentity = testing::SampleIdentity(9, true);
  EXPECT_EQ(ErrorMessage<Error>([&] { ReadBoundDirectoryJournal(record("preparing")); }),
            recovery_check_message::kJournalCorruptOrTorn);
}

}  // namespace
}  // namespace hoistwarden::recovery
