#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "verna_lift/install_mode.h"

namespace glowmere::runner {

// The one program that may raise the helper to root for a user who is not root, at its fixed path.
inline constexpr std::string_view kPkexecPath = "/usr/bin/pkexec";

// The helper's command line, program first, to be started without a shell:
//   same-user:             <helper> --portable-pipe <pipe> --nonce <nonce>
//   protected, root:       <helper> --pipe <pipe> --nonce <nonce>
//   protected, otherwise:  /usr/bin/pkexec <helper> --pipe <pipe> --nonce <nonce>
std::vector<std::string> BuildHelperCommandLine(InstallMode mode, const std::string& helperPath,
                                                const std::string& nonce, uid_t effectiveUid);

}  // namespace glowmere::runner
