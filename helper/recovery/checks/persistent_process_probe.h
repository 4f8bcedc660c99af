#pragma once

#include <cstdint>
#include <string_view>

#include "platform/owned_handle.h"
#include "platform/process_start_identity_source.h"
#include "recovery/persistent_records/persistent_transaction_record.h"

namespace hoistwarden::recovery {

// The processes a record names are the pair (id, start identity): a pid handed to another process
// never passes for the executor, the caller or a resolver.

// The process (`processId`, `startIdentity`) as a pidfd, or an empty handle when no such process runs
// (none with that id, or one with another start identity). Any other failure raises "persistent
// transaction <role> cannot be inspected"; `role` is "executor", "caller" or "resolver".
platform::OwnedHandle OpenProcessByIdentity(std::uint64_t processId, std::int64_t startIdentity,
                                            std::string_view role,
                                            const platform::ProcessStartIdentitySource& identities);

// Whether the record's executor still runs: its pidfd, polled without waiting, is not yet readable.
// A failed poll raises "persistent transaction executor liveness check failed".
bool IsPersistentExecutorAlive(const PersistentTransactionRecord& record,
                               const platform::ProcessStartIdentitySource& identities);

}  // namespace hoistwarden::recovery
