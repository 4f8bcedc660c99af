/*
 * Ties a lock file to its transaction by storing the id as the file's whole content, and compares
 * a file with an expected text. Writing raises on failure, while comparing is noexcept and answers
 * with a code, so a caller can tell a foreign id from an unreadable file.
 */
#include "transactions/transaction_journal_lock_binding.h"

#include <algorithm>
#include <string>

#include "core/text_validators.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "transactions/transaction_journal_messages.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

constexpr std::size_t kCompareChunkBytes = 4096;

}  // namespace

void WriteTransactionLockBinding(const platform::FileHandle& lock, std::string_view transactionId) {
  if (!lock.valid() || !core::IsLowercaseUuid4(transactionId)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kLockBindingInvalid);
  }
  // The first error skips the remaining steps and is the one reported. Truncating after the write
  // cuts off the tail of a longer old text, and the flush comes last to cover both.
  int error = platform::WriteAllAt(lock.descriptor(), 0, transactionId);
  if (error == 0) {
    error = platform::TruncateFile(lock.descriptor(), transactionId.size());
  }
  if (error == 0) {
    error = platform::SyncDescriptor(lock.descriptor());
  }
  if (error != 0) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::ioFailure, journal_message::kLockBindingFlushFailed,
                      error);
  }
}

int CompareFileWithText(const platform::FileHandle& file, std::string_view expected) noexcept {
  constexpr int kEqual = 0;
  constexpr int kOtherBytes = 1;
  constexpr int kUnreadable = 2;
  platform::FileStatus status;
  if (!file.valid() || platform::StatDescriptor(file.descriptor(), status) != 0 ||
      status.size != expected.size()) {
    return kUnreadable;
  }
  char chunk[kCompareChunkBytes];
  for (std::size_t offset = 0; offset < expected.size();) {
    std::size_t count = 0;
    const std::size_t wanted = std::min(sizeof chunk, expected.size() - offset);
    // Short reads are fine, as the offset moves by what was read; 5000 bytes take at least two
    // rounds, 4096 and 904. Zero bytes before the end means the file shrank after the size check.
    if (platform::ReadAt(file.descriptor(), offset, chunk, wanted, count) != 0 || count == 0) {
      return kUnreadable;
    }
    if (expected.substr(offset, count) != std::string_view(chunk, count)) {
      return kOtherBytes;
    }
    offset += count;
  }
  return kEqual;
}

}  // namespace hoistwarden::transactions
