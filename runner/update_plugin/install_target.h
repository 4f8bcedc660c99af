#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "update_plugin/install_mode.h"

namespace glowmere::runner {

// The install identity marker at the root of an installed application and of a staged payload.
inline constexpr std::string_view kInstallIdentityMarkerName = ".verna_lift_install_identity.json";
inline constexpr std::size_t kMaxInstallIdentityMarkerBytes = 65536;

std::string_view TargetClassOf(InstallMode mode);

// Same-user only when the effective user is not root and owns both the install root and its parent,
// both directories it may write; a root-owned install is the protected kind even for root. Raises a
// PlatformFailure "installRootRejected" when either cannot be examined.
InstallMode ChooseInstallMode(const std::string& installRoot, uid_t effectiveUid);

// SHA-256 of the install identity marker in the install root, read without following a link. A
// same-user install whose root has none yet takes the marker of the stage (`stageFolder`), which the
// helper adopts into the root. Raises "installRootRejected".
std::string ReadInstallIdentityProof(const std::string& installRoot, int stageFolder, InstallMode mode);

}  // namespace glowmere::runner
