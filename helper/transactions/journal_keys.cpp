/*
 * Checks the member names of a journal object against an expected set.
 */
#include "transactions/journal_keys.h"

#include <algorithm>

#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {

void RequireExactJournalKeys(const JsonValue& value, std::initializer_list<std::string_view> keys) {
  const JsonObject& members = AsJsonObject(value);
  // With distinct names, equal counts and no stranger prove equality: for expected a and b, {a}
  // fails on the count and {a, c} on c.
  const bool exact =
      members.size() == keys.size() && std::all_of(members.begin(), members.end(), [&](const auto& member) {
        return std::find(keys.begin(), keys.end(), std::string_view(member.first)) != keys.end();
      });
  if (!exact) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kUnknownOrMissingFields);
  }
}

}  // namespace hoistwarden::transactions
