#pragma once

#include <string>

#include "update_plugin/verna_lift_runner_plugin.h"

namespace glowmere {

// The signer of the running application: the subject its own executable's code signature names,
// checked against the trust store the helper uses. A same-user install names it as the caller.
class RunningExecutableSigner : public runner::CallerSignerSource {
 public:
  // Throws the plugin's callerIdentityUnavailable failure when the executable cannot be read or
  // carries no trusted signature.
  std::string signerIdentity() override;
};

}  // namespace glowmere
