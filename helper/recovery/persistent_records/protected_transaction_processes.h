#pragma once

#include <cstdint>
#include <string>

#include "recovery/persistent_records/persistent_resolver_claim.h"

namespace hoistwarden::recovery {

// The process that prepares and commits a transaction (this helper) and the application that asked for
// it (the pipe server), each as id and start identity.
struct ProtectedTransactionProcesses {
  std::uint32_t executorProcessId = 0;
  std::int64_t executorStartIdentity = 0;
  std::uint32_t callerProcessId = 0;
  std::int64_t callerStartIdentity = 0;

  // This process and the caller behind its pidfd.
  static ProtectedTransactionProcesses Capture(int caller);
  // A resolver claim of this process for the transaction, with a fresh nonce.
  PersistentResolverClaim freshClaim(const std::string& transactionId) const;
};

}  // namespace hoistwarden::recovery
