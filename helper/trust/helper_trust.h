#pragma once

#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::trust {

// Whether the captured helper may act under the policy; raises WindowsHelperTrustError with the first
// failed rule: signed and trusted; the sealed digest; a portable policy never with machine-wide
// authority and pinned to this very helper; otherwise the exact publisher (byte for byte), a
// protected location when `elevationAuthority`, and a path strictly inside one of the install roots.
void VerifyHelperTrust(const RetainedExecutableIdentity& identity, const WindowsHelperPolicy& policy,
                       bool elevationAuthority);

}  // namespace hoistwarden::trust
