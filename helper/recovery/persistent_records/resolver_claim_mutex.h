#pragma once

#include <cstdint>
#include <string>

#include "platform/owned_handle.h"
#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_index_defaults.h"
#include "recovery/persistent_records/persistent_transaction_record.h"

namespace hoistwarden::recovery {

// The lock file of a record's resolver claim mutex: "VernaLift-ResolverClaim-<digest>.lock" in the
// global object namespace for a protected index, "VernaLift-PortableResolverClaim-<digest>.lock" in
// the user's local namespace for a portable one. The digest is the SHA-256 of "resolver-claim-v1",
// policyId, packageId, transactionId and recoveryReadyNonce, joined by line feeds: one mutex per
// preparation of a transaction.
std::string ResolverClaimMutexFileName(const PersistentTransactionRecord& record, bool portable);

// Holds the record's resolver claim mutex (an exclusive flock of its lock file) from construction to
// destruction. The lock file lives only in a directory nobody else may change, and is refused unless it
// is a plain file of the expected owner (root, or the user for a portable index) with mode 0600.
// Waits up to `waitMilliseconds`, trying every 10 ms; a holder that died left the mutex free.
class ResolverClaimMutex {
 public:
  ResolverClaimMutex(const PersistentTransactionRecord& record, bool portable,
                     const platform::SystemRoots& roots,
                     std::int64_t waitMilliseconds = kPersistentLockWaitMilliseconds);
  ResolverClaimMutex(ResolverClaimMutex&&) noexcept = default;
  ResolverClaimMutex& operator=(ResolverClaimMutex&&) noexcept = default;
  ResolverClaimMutex(const ResolverClaimMutex&) = delete;
  ResolverClaimMutex& operator=(const ResolverClaimMutex&) = delete;
  ~ResolverClaimMutex() = default;

 private:
  platform::OwnedHandle lockFile_;
};

}  // namespace hoistwarden::recovery
