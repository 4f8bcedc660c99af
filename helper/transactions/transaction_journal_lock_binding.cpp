#include "transactions/transaction_journal_lock_binding.h"

#include <string>

#include "core/text_validators.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "transactions/transaction_journal_messages.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

constexpr std::size_t kTransactionIdLength = 36;

}  // namespace

void WriteTransactionLockBinding(const platform::FileHandle& lock, std::string_view transactionId) {
  if (!lock.valid() || !core::IsLowercaseUuid4(transactionId)) {
    throw WindowsTransactionJournalError(WindowsTransactionJournalErrorKind::invalid,
                                         journal_message::kLockBindingInvalid);
  }
  int error = platform::WriteAllAt(lock.descriptor(), 0, transactionId);
  if (error == 0) {
    error = platform::TruncateFile(lock.descriptor(), transactionId.size());
  }
  if (error == 0) {
    error = platform::SyncDescriptor(lock.descriptor());
  }
  if (error != 0) {
    throw WindowsTransactionJournalError(WindowsTransactionJournalErrorKind::ioFailure,
                                         journal_message::kLockBindingFlushFailed, error);
  }
}

int CompareFileWithText(const platform::FileHandle& lock, std::string_view transactionId) noexcept {
  constexpr int kEqual = 0;
  constexpr int kOtherTransaction = 1;
  constexpr int kUnreadable = 2;
  if (!lock.valid() || !core::IsLowercaseUuid4(transactionId)) {
    return kUnreadable;
  }
  platform::FileStatus status;
  if (platform::StatDescriptor(lock.descriptor(), status) != 0 || status.size != transactionId.size()) {
    return kUnreadable;
  }
  char content[kTransactionIdLength];
  std::size_t count = 0;
  if (platform::ReadAt(lock.descriptor(), 0, content, sizeof content, count) != 0 ||
      count != sizeof content) {
    return kUnreadable;
  }
  const std::string_view bytes(content, count);
  if (!core::IsLowercaseUuid4(bytes)) {
    return kUnreadable;
  }
  return bytes == transactionId ? kEqual : kOtherTransaction;
}

}  // namespace hoistwarden::transactions
