/*
 * Keeps the durable state of one transaction in a journal file and moves it forward by writing a
 * `.next` file and renaming it over the journal. ReadJournalCandidate classifies what lies under
 * each of the two names, and loadDurable decides from the pair whether to delete, promote or
 * refuse the `.next`. persistTransition starts with loadDurable, so each write begins from a
 * repaired pair and is checked against the record that is really on disk. The parent directory is
 * flushed after each rename or deletion, as the change of name is not durable before that.
 */
#include "transactions/transaction_journal.h"

#include <utility>

#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_messages.h"
#include "transactions/windows_transaction_fault_injector.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenDisposition;
using platform::OpenKind;
using State = WindowsTransactionJournalState;
using Status = JournalCandidateStatus;

std::string ReadWholeCandidate(const FileHandle& file) {
  platform::WholeFileRead read = platform::ReadWholeFile(file.descriptor(), kMaxJournalBytes);
  // A failed read is reported before the size is looked at, so an I/O error is never mistaken for
  // an oversized file.
  RequireSystemSuccess(read.error, journal_message::kCandidateReadFailed);
  if (read.tooLarge) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kCandidateTooLarge);
  }
  return std::move(read.bytes);
}

// The checkpoints before and after a journal write of `state`.
struct PersistCheckpoints {
  TransactionCheckpoint before;
  TransactionCheckpoint after;
};

PersistCheckpoints PersistCheckpointsOf(State state) noexcept {
  switch (state) {
    case State::prepared:
      return {TransactionCheckpoint::beforePersistPrepared, TransactionCheckpoint::afterPersistPrepared};
    case State::backupCreated:
      return {TransactionCheckpoint::beforePersistBackupCreated,
              TransactionCheckpoint::afterPersistBackupCreated};
    case State::targetActivated:
      return {TransactionCheckpoint::beforePersistTargetActivated,
              TransactionCheckpoint::afterPersistTargetActivated};
    case State::completed:
    case State::manualActionRequired:
      break;
  }
  // Completed and manualActionRequired share this pair; the break leads here so that the switch
  // can name every state without a default.
  return {TransactionCheckpoint::beforePersistCompleted, TransactionCheckpoint::afterPersistCompleted};
}

// Deletes a discarded `.next` through its (locked) handle and makes the deletion durable.
void DiscardCandidate(const FileHandle& parent, JournalCandidate& candidate) {
  // The deletion comes before the reset, so the file is still locked while its name is removed.
  DeleteExactHandle(candidate.handle);
  candidate.handle.reset();
  FlushHandle(parent);
}

}  // namespace

JournalCandidate ReadJournalCandidate(const FileHandle& parent, std::string_view name, bool exclusive) {
  JournalCandidate candidate;
  if (!OpenRelativeChecked(parent, name)) {
    // The default candidate already says absent and holds no handle, bytes or record.
    return candidate;
  }
  candidate.handle =
      OpenRelativeNt(parent, name,
                     RelativeOpenRequest{
                         .access = OpenAccess::read, .kind = OpenKind::nonDirectory, .exclusive = exclusive});
  candidate.bytes = ReadWholeCandidate(candidate.handle);
  if (candidate.bytes.empty()) {
    // Kept apart from invalid because loadDurable may delete an empty `.next` even when no journal
    // exists, but not an unparsable one.
    candidate.status = Status::empty;
    return candidate;
  }
  try {
    candidate.record = ParseJournalRecord(candidate.bytes);
    candidate.status = Status::valid;
  } catch (const WindowsTransactionJournalError&) {
    // Only the parse is inside the try: failures to open or read still raise, so an I/O error
    // cannot pass for a corrupt text.
    candidate.status = Status::invalid;
  }
  return candidate;
}

WindowsTransactionJournalRecord PromoteJournalCandidate(const FileHandle& parent,
                                                        std::string_view journalName,
                                                        JournalCandidate& journal, JournalCandidate& next) {
  // Dereferenced unchecked, so callers must have seen status valid. The copies serve the
  // comparison and the result after the rename.
  WindowsTransactionJournalRecord record = *next.record;
  const std::string bytes = next.bytes;
  journal.handle.reset();
  // Replacing is allowed only when a journal was read before. If none was there, one that has
  // appeared since makes the rename fail instead of being overwritten.
  RenameRelativeByHandle(next.handle, parent, journalName, journal.status != Status::absent,
                         platform::SystemEntryRenamer(), platform::SystemClock());
  next.handle.reset();
  FlushHandle(parent);
  const JournalCandidate readBack = ReadJournalCandidate(parent, journalName, false);
  if (readBack.status != Status::valid || readBack.bytes != bytes) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::ioFailure,
                      journal_message::kPromotedReadbackChanged);
  }
  return record;
}

WindowsTransactionJournal::WindowsTransactionJournal(const FileHandle& parent, JournalFileNames names)
    : parent_(&parent), names_(std::move(names)) {}

std::optional<WindowsTransactionJournalRecord> WindowsTransactionJournal::loadDurable() {
  JournalCandidate journal = ReadJournalCandidate(*parent_, names_.journalName, false);
  // Refused before the `.next` is opened, so both files stay untouched when the journal itself
  // cannot be read as a record.
  if (journal.status == Status::empty || journal.status == Status::invalid) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kDurableEmptyOrCorrupt);
  }
  JournalCandidate next = ReadJournalCandidate(*parent_, names_.journalNextName, true);
  if (next.status == Status::absent) {
    // With both files absent this returns an empty optional, which means that no transaction was
    // recorded.
    return journal.record;
  }
  if (journal.status == Status::valid) {
    // With a durable record in state prepared, a `.next` holding only the first 100 bytes of the
    // prepared or backupCreated text is an interrupted write and is dropped; the durable record
    // still stands.
    if (next.status == Status::empty ||
        (next.status == Status::invalid && journal.record->isTornWriteOf(next.bytes))) {
      DiscardCandidate(*parent_, next);
      return journal.record;
    }
    // The same state counts as forward too, so a complete `.next` that repeats the durable state
    // is promoted rather than refused.
    if (next.status == Status::valid && journal.record->isForwardTransitionTo(*next.record)) {
      return PromoteJournalCandidate(*parent_, names_.journalName, journal, next);
    }
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kCandidateNotForward);
  }
  // Without a durable record there is no text to compare a fragment with, so only an empty file is
  // discarded here; a partial one ends in the error below.
  if (next.status == Status::empty) {
    DiscardCandidate(*parent_, next);
    return std::nullopt;
  }
  // A first record in a later state would mean that the journal it followed is gone, so only
  // prepared may start one.
  if (next.status == Status::valid && next.record->state == State::prepared) {
    return PromoteJournalCandidate(*parent_, names_.journalName, journal, next);
  }
  RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kInitialNotAuthoritative);
}

void WindowsTransactionJournal::persistTransition(const WindowsTransactionJournalRecord& record) {
  const PersistCheckpoints checkpoints = PersistCheckpointsOf(record.state);
  RunFaultCheckpoint(checkpoints.before);
  RunFaultCheckpoint(TransactionCheckpoint::persistStarted);

  // Serialized before anything on disk is touched: a record with empty or malformed text raises
  // here and leaves both files alone.
  const std::string text = SerializeJournalRecord(record);
  // Besides giving the record to compare with, this clears the `.next` name by deletion or
  // promotion, or raises; the createNew below would fail on a leftover.
  const std::optional<WindowsTransactionJournalRecord> durable = loadDurable();
  // From a durable prepared record, prepared and backupCreated pass and targetActivated is
  // refused. A record in state manualActionRequired never passes, as it has no place in the
  // forward order.
  const bool forward = durable ? durable->isForwardTransitionTo(record) : record.state == State::prepared;
  if (!forward) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kPersistNotForward);
  }

  FileHandle next = OpenRelativeNt(*parent_, names_.journalNextName,
                                   RelativeOpenRequest{.access = OpenAccess::readWrite,
                                                       .kind = OpenKind::nonDirectory,
                                                       .disposition = OpenDisposition::createNew,
                                                       .exclusive = true});
  RunFaultCheckpoint(TransactionCheckpoint::nextCreated);
  if (const int error = platform::WriteAllAt(next.descriptor(), 0, text); error != 0) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::ioFailure, journal_message::kWriteFailed, error);
  }
  RunFaultCheckpoint(TransactionCheckpoint::nextWritten);
  // The content must be on disk before the rename; otherwise a crash could leave the journal name
  // pointing at an empty or partial text.
  RequireSystemSuccess(platform::SyncDescriptor(next.descriptor()), journal_message::kJournalFlushFailed);
  RunFaultCheckpoint(TransactionCheckpoint::nextFlushed);
  // A failure up to this point leaves the old journal in place, and the next loadDurable deals
  // with whatever the `.next` holds.
  RenameRelativeByHandle(next, *parent_, names_.journalName, true, platform::SystemEntryRenamer(),
                         platform::SystemClock());
  RunFaultCheckpoint(TransactionCheckpoint::nextRenamed);
  FlushHandle(*parent_);
  RunFaultCheckpoint(checkpoints.after);
}

// Deletes without reading the content, so a corrupt journal can be removed as well; a missing one
// is no error and causes no flush.
void WindowsTransactionJournal::removeJournalFile() {
  if (!OpenRelativeChecked(*parent_, names_.journalName)) {
    return;
  }
  const FileHandle journal =
      OpenRelativeNt(*parent_, names_.journalName,
                     RelativeOpenRequest{.access = OpenAccess::metadata, .kind = OpenKind::nonDirectory});
  DeleteExactHandle(journal);
  FlushHandle(*parent_);
}

}  // namespace hoistwarden::transactions
