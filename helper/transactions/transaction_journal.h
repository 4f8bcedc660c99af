#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::transactions {

enum class JournalCandidateStatus : std::uint32_t { absent = 0, valid = 1, empty = 2, invalid = 3 };

// What was found under one journal file name. The handle stays open (and, for an exclusive read,
// locked) until the candidate is dropped or promoted.
struct JournalCandidate {
  JournalCandidateStatus status = JournalCandidateStatus::absent;
  platform::FileHandle handle;
  std::string bytes;
  std::optional<WindowsTransactionJournalRecord> record;
};

// Reads the named journal file below `parent` whole (at most 65536 bytes, else "journal candidate
// exceeds size limit"). An exclusive read locks the file first, so a writer that still holds it
// makes the read fail with kind busy instead of seeing half a text. A text that does not parse
// gives status invalid with its bytes kept.
JournalCandidate ReadJournalCandidate(const platform::FileHandle& parent, std::string_view name,
                                      bool exclusive);

// Moves a valid, exclusively read `next` over `journalName`, flushes the parent and reads the
// result back ("promoted journal readback changed", ioFailure, unless it is the same bytes).
WindowsTransactionJournalRecord PromoteJournalCandidate(const platform::FileHandle& parent,
                                                        std::string_view journalName,
                                                        JournalCandidate& journal, JournalCandidate& next);

// The journal of one transaction beside its target. Only the transaction's owner writes it, while
// holding the target lock; recovery reads it under the same lock.
class WindowsTransactionJournal {
 public:
  // `parent` is borrowed and must outlive the journal.
  WindowsTransactionJournal(const platform::FileHandle& parent, JournalFileNames names);
  WindowsTransactionJournal(const WindowsTransactionJournal&) = delete;
  WindowsTransactionJournal& operator=(const WindowsTransactionJournal&) = delete;

  const JournalFileNames& names() const noexcept { return names_; }

  // The durable record, repairing an interrupted write: a `.next` that is empty or a prefix of a
  // permitted text is deleted, a complete `.next` one step ahead (or a first prepared one) is
  // promoted; anything else is refused and left on disk for a person.
  std::optional<WindowsTransactionJournalRecord> loadDurable();

  // Makes `record` the durable journal: the same state again or one step forward of the durable
  // record, or prepared when there is none. Writes `.next` (created exclusively), flushes it, renames
  // it over the journal and flushes the parent.
  void persistTransition(const WindowsTransactionJournalRecord& record);

  // Deletes the journal file when present and flushes the parent; the `.next` file is left alone.
  void removeJournalFile();

 private:
  const platform::FileHandle* parent_;
  JournalFileNames names_;
};

}  // namespace hoistwarden::transactions
