#include "entry/helper_exit_codes.h"
#include "entry/helper_modes.h"
#include "platform/system_roots.h"
#include "trust/protected_endpoint_registry.h"
#include "trust/protected_helper_policy_load.h"

namespace hoistwarden::entry {

int RunRegisterEndpointMode() {
  const trust::TrustedProtectedHelperPolicy trusted = trust::LoadProtectedHelperPolicyForEndpoint();
  trust::RegisterProtectedHelperEndpoint(platform::CurrentSystemRoots().registry, trusted.endpoint);
  return helper_exit_code::kSuccess;
}

int RunValidateEndpointMode() {
  const trust::TrustedProtectedHelperPolicy trusted = trust::LoadProtectedHelperPolicyForEndpoint();
  return helper_exit_code::kSuccess;
}

}  // namespace hoistwarden::entry
