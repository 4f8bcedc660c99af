#pragma once

#include <string>
#include <string_view>

#include "platform/owned_handle.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::trust {

// The policy of a portable run: a portable view, the verified helper (its final path), and the helper
// and policy files held open for the run. Move-only; the policy is closed before the helper.
struct TrustedPortableHelperPolicy {
  WindowsHelperPolicy policy;
  RetainedExecutableIdentity helperIdentity;
  platform::OwnedHandle helperHandle;
  platform::OwnedHandle policyHandle;
};

// Loads the policy beside a helper that runs as the user; `callerPidfd` is the pidfd of the pipe's peer,
// held for the load. Raises WindowsHelperPolicyError; the errors of the policy view, the executable
// trust and the JSON reader pass through.
TrustedPortableHelperPolicy LoadPortableHelperPolicy(int callerPidfd);

// Opens the user's executable or policy as OpenPolicyObjectWithoutLinks does; no owner or caller check.
platform::OwnedHandle OpenPortablePolicyObject(const std::string& path, bool directory,
                                               std::string_view name);

}  // namespace hoistwarden::trust
