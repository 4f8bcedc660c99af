#pragma once

#include <cstdint>
#include <string>

#include "core/native_install_request_v1.h"
#include "system/current_process_identity.h"
#include "update_plugin/helper_policy_binding.h"
#include "update_plugin/install_target.h"
#include "update_plugin/install_update_arguments.h"
#include "update_plugin/staged_release.h"

namespace glowmere::runner {

// Everything an install request is made of.
struct InstallRequestSources {
  const InstallUpdateArguments& arguments;
  const StagedRelease& stage;
  const HelperPolicyBinding& policy;
  InstallMode mode;
  std::string installRoot;
  std::string executableRelativePath;
  std::string identityProofSha256;
  std::string runningVersion;
  // The running build number, 0 when it has none.
  std::int64_t runningBuildNumber = 0;
  const CurrentProcessIdentity& caller;
  std::string callerSignerIdentity;
  std::string pipeNonce;
};

// The install request V1 for a directory replacement of the install root by the stage.
hoistwarden::core::NativeInstallRequestV1 BuildInstallRequest(const InstallRequestSources& sources);

}  // namespace glowmere::runner
