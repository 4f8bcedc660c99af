#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "platform/sid.h"

namespace hoistwarden::recovery {

// A transaction's folder of the per-user store is published with its first record: it is built in a
// folder of its own under a temporary name (the prefix and its writer's tag, writer_tagged_name.h; no
// transaction id starts with a dot), then renamed to the transaction's id. A reader finds no transaction
// folder or one with its record; a builder killed on the way leaves only the temporary folder, which
// RemoveAbandonedTransactionFolders removes once its builder is gone.

inline constexpr std::string_view kTransactionFolderBuildPrefix = ".new-transaction-";

// Makes the folder `name` in the generation folder `generation`, with the exact-user security of
// `userSid`: a new temporary folder, `fill` writes into it, it is renamed to `name` without replacing
// anything, and `generation` is flushed. A `name` that exists fails with "index component already
// exists", one that appears meanwhile with "transaction ID already exists"; the failure of any step
// passes through, and the temporary folder is removed (one that cannot be is left to the sweep and
// noted in the system log).
void PublishTransactionFolder(const platform::FileHandle& generation, std::string_view name,
                              const platform::Sid& userSid, std::string_view userSidString,
                              const std::function<void(const platform::FileHandle& folder)>& fill);

// What a sweep of a generation folder did: the names of the folders it removed, and "<name>: <reason>"
// for each it could not remove.
struct AbandonedTransactionFolders {
  std::vector<std::string> removed;
  std::vector<std::string> refused;
};

// Removes the temporary folders in `generation` whose builder no longer runs, with what they hold; a
// running builder's are kept. Never throws.
AbandonedTransactionFolders RemoveAbandonedTransactionFolders(
    const platform::FileHandle& generation) noexcept;

// The same, each removed folder and each refusal written to the system log.
void RemoveAndLogAbandonedTransactionFolders(const platform::FileHandle& generation) noexcept;

}  // namespace hoistwarden::recovery
