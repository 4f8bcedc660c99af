/*
 * Captures the identities of this process and of its caller once, each as a process id with a
 * start identity, and stamps the same four values into the claims made from them. An id alone can
 * be reused after its process exits; the start identity keeps a later process from passing for the
 * earlier one.
 */
#include "recovery/persistent_records/protected_transaction_processes.h"

#include "platform/process_start_identity.h"
#include "transactions/process_start_identity_lookup.h"
#include "trust/helper_policy_services.h"
#include "trust/install_request_checks.h"

namespace hoistwarden::recovery {

ProtectedTransactionProcesses ProtectedTransactionProcesses::Capture(int caller) {
  ProtectedTransactionProcesses processes;
  processes.executorProcessId = platform::CurrentProcessId();
  processes.executorStartIdentity = transactions::GetProcessStartIdentityById(
      processes.executorProcessId, platform::SystemProcessStartIdentities());
  // Id and start identity are both read through the caller's pidfd, so they describe one and the
  // same process.
  processes.callerProcessId = trust::RetainedProcessId(caller);
  processes.callerStartIdentity =
      transactions::GetProcessStartIdentity(caller, platform::SystemProcessStartIdentities());
  return processes;
}

// The nonce is drawn anew on each call, so two claims of one capture differ even for the same
// transaction.
PersistentResolverClaim ProtectedTransactionProcesses::freshClaim(const std::string& transactionId) const {
  return {.transactionId = transactionId,
          .resolverProcessId = executorProcessId,
          .resolverProcessStartIdentity = executorStartIdentity,
          .callerProcessId = callerProcessId,
          .callerProcessStartIdentity = callerStartIdentity,
          .claimNonce = trust::GenerateSecureReadyToken(),
          .state = "claimed"};
}

}  // namespace hoistwarden::recovery
