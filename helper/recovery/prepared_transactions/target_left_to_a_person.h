#pragma once

#include <string_view>

#include "platform/file_handle.h"
#include "recovery/persistent_records/persistent_transaction_index.h"

namespace hoistwarden::recovery {

// The refusal of a new install whose target an earlier transaction left for a person.
namespace person_message {
inline constexpr std::string_view kTargetLeftToAPerson =
    "install target needs manual action: an earlier transaction was left for a person";
}  // namespace person_message

// Refuses transaction `transactionId` on `targetPath` before anything of it exists when the target's
// lock (below `targetParent`) names a transaction that the index records as "manualActionRequired":
// raises kTargetLeftToAPerson after a system log note naming the target, that transaction and what to
// do. The refusal lasts as long as the lock does: a person who settled the target removes it last.
void RefuseTargetLeftToAPerson(const PersistentTransactionIndex& index,
                               const platform::FileHandle& targetParent, std::string_view targetPath,
                               std::string_view targetName, std::string_view transactionId);

}  // namespace hoistwarden::recovery
