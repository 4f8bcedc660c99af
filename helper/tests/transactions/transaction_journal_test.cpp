/*
 * Runs the journal against real files in a scratch directory: loading, advancing, recovering from
 * a stopped write, and binding a lock file to an id. A new record is written to the next file
 * before it becomes the journal, so a load has to settle what a leftover next file means. The
 * tests lay down file texts by hand, call the journal with the pinned root and the derived names,
 * and then look at the directory again. Fault injectors, installed for one scope, record or
 * interrupt the steps of a write.
 */
#include "transactions/transaction_journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "crash_injector.h"
#include "journal_record_samples.h"
#include "pinned_scratch_directory.h"
#include "platform/test_seam.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_lock_binding.h"
#include "transactions/transaction_journal_messages.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using State = WindowsTransactionJournalState;
using testing::kTransactionId;
using testing::SampleRecord;

std::string TextOf(State state) {
  return SerializeJournalRecord(SampleRecord(state));
}

class TransactionJournalTest : public testing::PinnedScratchDirectory {
 protected:
  void put(const std::string& name, const std::string& content) { writeFile(name, content); }
  bool exists(const std::string& name) const { return std::filesystem::exists(pathOf(name)); }
  std::string read(const std::string& name) const { return readFile(name); }

  // Derived from the id the sample records carry by default. Records of another transaction do not
  // belong to these names and are refused.
  JournalFileNames names_ = DeriveJournalFileNames("app", kTransactionId);
};

// What a load finds for each pair of journal and `.next` files, and what it leaves on disk.
TEST_F(TransactionJournalTest, LoadsTheDurableStateFromEveryPairOfFiles) {
  const std::string backupText = TextOf(State::backupCreated);
  struct Row {
    const char* name;
    std::optional<std::string> journal;
    std::optional<std::string> next;
    // When this and the error are both unset, the load must succeed and return no record, as with
    // neither file present.
    std::optional<State> result;  // when the load succeeds
    std::string_view error;       // when it fails
    std::optional<std::string> journalAfter;
    bool nextAfter;
  };
  // A next file wins only as a complete record of the same or the following state, or as a first
  // prepared record. A cut-off text is dropped if it could be such a write; any other content is
  // refused.
  const std::vector<Row> rows = {
      {"neither file", std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, false},
      {"journal only",
       TextOf(State::prepared),
       std::nullopt,
       State::prepared,
       {},
       TextOf(State::prepared),
       false},
      {"empty next is discarded",
       TextOf(State::prepared),
       "",
       State::prepared,
       {},
       TextOf(State::prepared),
       false},
      {"torn next is discarded",
       TextOf(State::prepared),
       backupText.substr(0, 100),
       State::prepared,
       {},
       TextOf(State::prepared),
       false},
      {"next one step ahead is promoted",
       TextOf(State::prepared),
       backupText,
       State::backupCreated,
       {},
       backupText,
       false},
      {"next of the same state is promoted",
       TextOf(State::targetActivated),
       TextOf(State::targetActivated),
       State::targetActivated,
       {},
       TextOf(State::targetActivated),
       false},
      {"next two steps ahead is refused", TextOf(State::prepared), TextOf(State::targetActivated),
       std::nullopt, journal_message::kCandidateNotForward, TextOf(State::prepared), true},
      {"next of a backward step is refused", TextOf(State::completed), backupText, std::nullopt,
       journal_message::kCandidateNotForward, TextOf(State::completed), true},
      {"next of garbage is refused", TextOf(State::prepared), "{\"x\":", std::nullopt,
       journal_message::kCandidateNotForward, TextOf(State::prepared), true},
      {"first prepared next is promoted",
       std::nullopt,
       TextOf(State::prepared),
       State::prepared,
       {},
       TextOf(State::prepared),
       false},
      {"first next of a later state is refused", std::nullopt, backupText, std::nullopt,
       journal_message::kInitialNotAuthoritative, std::nullopt, true},
      {"first empty next is discarded", std::nullopt, "", std::nullopt, {}, std::nullopt, false},
      {"empty journal is refused", "", TextOf(State::prepared), std::nullopt,
       journal_message::kDurableEmptyOrCorrupt, "", true},
      {"corrupt journal is refused", "{}", std::nullopt, std::nullopt,
       journal_message::kDurableEmptyOrCorrupt, "{}", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one directory, and a refused row leaves its next file behind, so both names
    // are cleared first. Removing a name that is absent is no error.
    std::filesystem::remove(pathOf(names_.journalName));
    std::filesystem::remove(pathOf(names_.journalNextName));
    if (row.journal) {
      put(names_.journalName, *row.journal);
    }
    if (row.next) {
      put(names_.journalNextName, *row.next);
    }
    WindowsTransactionJournal journal(root_, names_);
    if (row.error.empty()) {
      const std::optional<WindowsTransactionJournalRecord> loaded = journal.loadDurable();
      // This must be a fatal check, because the expected state is dereferenced below whenever a
      // record was loaded.
      ASSERT_EQ(loaded.has_value(), row.result.has_value());
      if (loaded) {
        EXPECT_EQ(loaded->state, *row.result);
      }
    } else {
      testing::ExpectJournalError([&] { journal.loadDurable(); },
                                  {row.error, WindowsTransactionJournalErrorKind::invalid});
    }
    // The directory is checked after refusals too. A refused load changes nothing: with prepared
    // beside targetActivated, the journal keeps its text and the next file stays.
    EXPECT_EQ(exists(names_.journalName), row.journalAfter.has_value());
    if (row.journalAfter) {
      EXPECT_EQ(read(names_.journalName), *row.journalAfter);
    }
    EXPECT_EQ(exists(names_.journalNextName), row.nextAfter);
  }
}

TEST_F(TransactionJournalTest, RefusesToLoadWhileAWriterHoldsTheNextFile) {
  put(names_.journalName, TextOf(State::prepared));
  put(names_.journalNextName, TextOf(State::backupCreated));
  // These two files are the pair that is promoted in the table above, so the exclusive handle
  // alone makes the load fail. It has to stay open until the load has been tried.
  const platform::FileHandle writer =
      OpenRelativeNt(root_, names_.journalNextName,
                     RelativeOpenRequest{.access = platform::OpenAccess::readWrite,
                                         .kind = platform::OpenKind::nonDirectory,
                                         .exclusive = true});
  WindowsTransactionJournal journal(root_, names_);
  // A held file is reported as busy, with the error number of the failed open, and not as invalid.
  // A caller can thus tell a running writer from a damaged journal.
  testing::ExpectJournalError(
      [&] { journal.loadDurable(); },
      {journal_message::kRelativeOpenFailed, WindowsTransactionJournalErrorKind::busy, EWOULDBLOCK});
  EXPECT_EQ(read(names_.journalNextName), TextOf(State::backupCreated));
}

TEST_F(TransactionJournalTest, ReadsCandidatesOfUpTo64KiB) {
  // The content is no record, so the status is invalid, but a file of exactly the limit is still
  // read in full. One byte more throws instead of returning a status.
  put("limit", std::string(kMaxJournalBytes, 'x'));
  const JournalCandidate candidate = ReadJournalCandidate(root_, "limit", false);
  EXPECT_EQ(candidate.status, JournalCandidateStatus::invalid);
  EXPECT_EQ(candidate.bytes.size(), kMaxJournalBytes);

  put("over", std::string(kMaxJournalBytes + 1, 'x'));
  testing::ExpectJournalError(
      [&] { ReadJournalCandidate(root_, "over", false); },
      {journal_message::kCandidateTooLarge, WindowsTransactionJournalErrorKind::invalid});
}

TEST_F(TransactionJournalTest, PersistsEachStepDurablyThroughTheNextFile) {
  testing::RecordingInjector injector;
  const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(injector);
  WindowsTransactionJournal journal(root_, names_);
  // Prepared comes twice, so the second round replaces a journal with a record of the same state.
  for (const State state :
       {State::prepared, State::prepared, State::backupCreated, State::targetActivated, State::completed}) {
    SCOPED_TRACE(JournalStateText(state));
    // The injector lives through the whole loop; without this the list would still hold the
    // checkpoints of earlier rounds.
    injector.passed.clear();
    journal.persistTransition(SampleRecord(state));
    EXPECT_EQ(read(names_.journalName), TextOf(state));
    EXPECT_FALSE(exists(names_.journalNextName));
    // The numeric value of the checkpoint passed before each state is persisted; the one after it
    // is the next number. For backupCreated the full list is 8, 17, 18, 19, 20, 21, 9. The five in
    // the middle are the same for each state, so renumbering the enumeration breaks this test.
    const std::uint32_t before = state == State::prepared          ? 0
                                 : state == State::backupCreated   ? 8
                                 : state == State::targetActivated ? 13
                                                                   : 15;
    std::vector<std::uint32_t> passed;
    for (const TransactionCheckpoint point : injector.passed) {
      passed.push_back(static_cast<std::uint32_t>(point));
    }
    EXPECT_EQ(passed, (std::vector<std::uint32_t>{before, 17, 18, 19, 20, 21, before + 1}));
  }
  journal.removeJournalFile();
  EXPECT_FALSE(exists(names_.journalName));
  // Removing a journal that is already gone must not throw, so cleaning up can be repeated.
  journal.removeJournalFile();
}

TEST_F(TransactionJournalTest, RefusesToPersistAnythingButTheSameOrNextStateOfThisTransaction) {
  WindowsTransactionJournal journal(root_, names_);
  struct Row {
    const char* name;
    std::optional<State> durable;
    WindowsTransactionJournalRecord record;
  };
  // The row for another transaction uses a legal step, prepared to backupCreated, so that only the
  // id can cause the refusal.
  const std::vector<Row> rows = {
      {"first state other than prepared", std::nullopt, SampleRecord(State::backupCreated)},
      {"backward step", State::completed, SampleRecord(State::backupCreated)},
      {"two steps ahead", State::prepared, SampleRecord(State::targetActivated)},
      {"another transaction", State::prepared,
       SampleRecord(State::backupCreated, testing::kOtherTransactionId)},
      {"manual action", State::completed, SampleRecord(State::manualActionRequired)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(pathOf(names_.journalName));
    if (row.durable) {
      put(names_.journalName, TextOf(*row.durable));
    }
    testing::ExpectJournalError(
        [&] { journal.persistTransition(row.record); },
        {journal_message::kPersistNotForward, WindowsTransactionJournalErrorKind::invalid});
    // The refusal comes before the write starts, so no next file is left for a later load to
    // judge.
    EXPECT_FALSE(exists(names_.journalNextName));
  }
}

TEST_F(TransactionJournalTest, LeavesANextFileBehindAWriteThatStoppedAndDiscardsItOnTheNextLoad) {
  testing::CrashingInjector injector(TransactionCheckpoint::nextCreated, 1);
  put(names_.journalName, TextOf(State::prepared));
  {
    // The seam ends with this block. The load below then runs without the injector, as it would in
    // a new process after the crash.
    const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(injector);
    WindowsTransactionJournal crashing(root_, names_);
    EXPECT_THROW(crashing.persistTransition(SampleRecord(State::backupCreated)), testing::InjectedCrash);
  }
  EXPECT_TRUE(exists(names_.journalNextName));

  WindowsTransactionJournal journal(root_, names_);
  // Still prepared: a complete backupCreated record in the next file would have been promoted, so
  // the leftover was taken for an interrupted write.
  EXPECT_EQ(journal.loadDurable()->state, State::prepared);
  EXPECT_FALSE(exists(names_.journalNextName));
}

TEST_F(TransactionJournalTest, BindsTheLockFileToExactlyOneTransactionId) {
  put("lock", "");
  const platform::FileHandle lock =
      OpenRelativeNt(root_, "lock", RelativeOpenRequest{.access = platform::OpenAccess::readWrite});
  // This text has 46 bytes and an id has 36. If the binding only overwrote the start, 10 old bytes
  // would remain and the comparison would fail. The handle stays open while the file is rewritten
  // by name, so the helper must write in place and not put a new file there.
  put("lock", "stale content longer than an id, to be cut off");
  WriteTransactionLockBinding(lock, kTransactionId);
  EXPECT_EQ(read("lock"), kTransactionId);
  // 0 the same bytes, 1 as many other bytes, 2 another length (or unreadable).
  EXPECT_EQ(CompareFileWithText(lock, kTransactionId), 0);
  // Result 1 means a full-length binding to something else. Result 2 also covers a handle that
  // cannot be read.
  EXPECT_EQ(CompareFileWithText(lock, testing::kOtherTransactionId), 1);
  EXPECT_EQ(CompareFileWithText(lock, "not an id"), 2);
  EXPECT_EQ(CompareFileWithText(platform::FileHandle(), kTransactionId), 2);

  // The id followed by a newline is 37 bytes, so a matching start is not enough.
  put("lock", std::string(kTransactionId) + "\n");
  EXPECT_EQ(CompareFileWithText(lock, kTransactionId), 2);
  // The comparison looks at length and bytes only: 36 letters that form no id still give 1.
  put("lock", std::string(36, 'x'));
  EXPECT_EQ(CompareFileWithText(lock, kTransactionId), 1);

  testing::ExpectJournalError(
      [&] { WriteTransactionLockBinding(lock, "3F2B8C1E-5D4A-4B6C-9E8F-1A2B3C4D5E6F"); },
      {journal_message::kLockBindingInvalid, WindowsTransactionJournalErrorKind::invalid});
}

}  // namespace
}  // namespace hoistwarden::transactions
