#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/persistent_records/persistent_transaction_index.h"

namespace hoistwarden::recovery {

// The texts a prepared directory transaction raises (WindowsRelaunchError) when its relaunch cannot happen.
struct DirectoryRelaunchMessages {
  std::string_view ownedByAnotherResolver;
  std::string_view claimUnavailable;
  std::string_view attemptFailed;
};

// The relaunch that follows a committed directory swap: takes `claim`, starts the application at most once
// through `launch`, then calls `removeRecoveryTask` before a failed launch is raised, so the recorded
// outcome, not the task, decides what happens next.
void RelaunchAfterDirectoryCommit(PersistentTransactionIndex& index, const std::string& transactionId,
                                  const PersistentResolverClaim& claim, const std::function<void()>& launch,
                                  const std::function<void()>& removeRecoveryTask,
                                  const DirectoryRelaunchMessages& messages);

}  // namespace hoistwarden::recovery
