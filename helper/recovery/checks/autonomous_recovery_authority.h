#pragma once

#include <functional>
#include <string>

#include "recovery/persistent_records/persistent_transaction_index.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// The portable entry's check that its policy may host recovery; raises when it may not.
using PortableRecoveryHostPolicyCheck = std::function<void(const trust::WindowsHelperPolicy&)>;

// Installs the check the portable entry supplies; a later call replaces it.
void InstallPortableRecoveryHostPolicyCheck(PortableRecoveryHostPolicyCheck check);
// The installed check, empty until the portable entry installed one.
const PortableRecoveryHostPolicyCheck& InstalledPortableRecoveryHostPolicyCheck();

// The path of the program the process behind `pidfd` runs. No process raises "recovery caller process
// is unavailable"; a path that cannot be read, is empty or longer than 32767 bytes "recovery caller
// executable is unavailable".
std::string QueryRecoveryCallerImagePath(int pidfd);

// Whether this process may recover autonomously under the context's policy. Protected: it runs as
// root ("protected autonomous recovery requires LocalSystem") from the trusted helper, still at its
// path ("autonomous recovery helper identity changed"; the trust errors pass). Portable: the policy
// passes `hostPolicyCheck` (none installed: refused) and the process is neither root nor holds any
// effective capability; else "portable autonomous recovery host authority is rejected".
void VerifyAutonomousRecoveryAuthority(
    const PersistentRecoveryContext& context,
    const PortableRecoveryHostPolicyCheck& hostPolicyCheck = InstalledPortableRecoveryHostPolicyCheck());

}  // namespace hoistwarden::recovery
