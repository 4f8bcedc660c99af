/*
 * Turns failures into one thrown error type: given an errno, the kind is derived from it; given a
 * kind chosen by a check, the errno is only carried along.
 */
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {

void RaiseWindowsTransactionJournalError(int code, std::string_view message) {
  throw WindowsTransactionJournalError(message, platform::SystemErrorKindFromErrno(code), code);
}

void RequireSystemSuccess(int error, std::string_view message) {
  if (error != 0) {
    RaiseWindowsTransactionJournalError(error, message);
  }
}

void RaiseJournalError(WindowsTransactionJournalErrorKind kind, std::string_view message, int code) {
  throw WindowsTransactionJournalError(message, kind, code);
}

}  // namespace hoistwarden::transactions
