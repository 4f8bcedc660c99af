/*
 * Loads the protected helper policy for both endpoint modes; registration then writes its endpoint
 * under the current system's registry root, while validation stops after the load, so success
 * means only that loading raised nothing.
 */
#include "core/helper_outcome_table.h"
#include "entry/helper_modes.h"
#include "platform/system_roots.h"
#include "trust/protected_endpoint_registry.h"
#include "trust/protected_helper_policy_load.h"

namespace hoistwarden::entry {

int RunRegisterEndpointMode() {
  const trust::TrustedProtectedHelperPolicy trusted = trust::LoadProtectedHelperPolicyForEndpoint();
  trust::RegisterProtectedHelperEndpoint(platform::CurrentSystemRoots().registry, trusted.endpoint);
  return core::helper_exit_code::kSuccess;
}

int RunValidateEndpointMode() {
  const trust::TrustedProtectedHelperPolicy trusted = trust::LoadProtectedHelperPolicyForEndpoint();
  return core::helper_exit_code::kSuccess;
}

}  // namespace hoistwarden::entry
