#pragma once

#include <string_view>

#include "platform/known_folder.h"
#include "recovery/portable_store/portable_transaction_folder_build.h"

namespace hoistwarden::recovery {

// The line that names each removed folder after it, as the logon run prints it.
inline constexpr std::string_view kPortableStoreLeftoverRemoved =
    ", left by an interrupted per-user store write";

// Removes what transaction folder builds killed on their way left in every generation folder of the
// running user's per-user store (portable_transaction_store.h), below the local application-data folder
// that `knownFolders` names: RemoveAbandonedTransactionFolders in each folder of the store root named by 64
// lower-case hex digits, opened with the store's exact-user checks; the locators and anything else there
// are left alone. Removed folders are named by their path, refusals "<path>: <reason>"; a generation
// folder that fails the checks is refused and the others are still swept. A missing store, or a missing
// folder on the way to it, is nothing to do: no folder is made. Never throws.
AbandonedTransactionFolders RemovePortableStoreLeftovers(const platform::KnownFolders& knownFolders) noexcept;

}  // namespace hoistwarden::recovery
