#include "transactions/strict_utf8.h"

#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

std::string RequireStrictUtf8(std::string_view text, std::string_view message) {
  if (text.empty() || !IsStrictUtf8(text)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, message);
  }
  return std::string(text);
}

}  // namespace

std::string Utf8ToWide(std::string_view text) {
  return RequireStrictUtf8(text, journal_message::kInvalidJournalUtf8);
}

std::string WideToUtf8(std::string_view text) {
  return RequireStrictUtf8(text, journal_message::kInvalidPathUtf8);
}

}  // namespace hoistwarden::transactions
