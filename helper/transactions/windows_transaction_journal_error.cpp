#include "transactions/windows_transaction_journal_error.h"

#include <string>

namespace hoistwarden::transactions {

WindowsTransactionJournalError::WindowsTransactionJournalError(WindowsTransactionJournalErrorKind kind,
                                                               std::string_view message, int code)
    : std::runtime_error(std::string(message)), kind_(kind), code_(code) {}

void RaiseWindowsTransactionJournalError(int code, std::string_view message) {
  throw WindowsTransactionJournalError(platform::SystemErrorKindFromErrno(code), message, code);
}

}  // namespace hoistwarden::transactions
