#include "transactions/windows_transaction_journal_error.h"

#include <string>

namespace hoistwarden::transactions {

WindowsTransactionJournalError::WindowsTransactionJournalError(WindowsTransactionJournalErrorKind kind,
                                                               std::string_view message, int code)
    : std::runtime_error(std::string(message)), kind_(kind), code_(code) {}

void RaiseWindowsTransactionJournalError(int code, std::string_view message) {
  throw WindowsTransactionJournalError(platform::SystemErrorKindFromErrno(code), message, code);
}

void RequireSystemSuccess(int error, std::string_view message) {
  if (error != 0) {
    RaiseWindowsTransactionJournalError(error, message);
  }
}

void RaiseJournalError(WindowsTransactionJournalErrorKind kind, std::string_view message, int code) {
  throw WindowsTransactionJournalError(kind, message, code);
}

}  // namespace hoistwarden::transactions
