#pragma once

#include <optional>
#include <string>

#include "platform/owned_handle.h"
#include "trust/protected_helper_endpoint_record.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::trust {

// The policy of a protected run: the sealed view, the verified helper, the endpoint it is bound to,
// and the helper and policy files held open for the run. Move-only; the policy is closed before the
// helper.
struct TrustedProtectedHelperPolicy {
  WindowsHelperPolicy policy;
  RetainedExecutableIdentity helperIdentity;
  ProtectedHelperEndpointRecord endpoint;
  platform::OwnedHandle helperHandle;
  platform::OwnedHandle policyHandle;
};

// The protected pipe run: every protected object is also checked against the caller, named by the
// pidfd the pipe's peer check opened; the endpoint is found by package id and helper path.
TrustedProtectedHelperPolicy LoadProtectedHelperPolicyForPipeCaller(int callerPidfd);
// --recover-current: the endpoint is the transaction's pinned binding; no caller check.
TrustedProtectedHelperPolicy LoadProtectedHelperPolicyForRecovery(const std::string& transactionId);
// --register-endpoint and --validate-endpoint: the endpoint record is built from the policy and the
// helper; no caller check.
TrustedProtectedHelperPolicy LoadProtectedHelperPolicyForEndpoint();

// The one body of the three. Raises WindowsHelperPolicyError; the errors of the executable trust, the
// endpoint registry, the policy view and the JSON reader pass through.
TrustedProtectedHelperPolicy LoadProtectedHelperPolicy(std::optional<int> callerPidfd,
                                                       std::optional<std::string> transactionId,
                                                       bool registration);

}  // namespace hoistwarden::trust
