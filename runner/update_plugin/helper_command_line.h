#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "update_plugin/install_mode.h"

namespace glowmere::runner {

// The helper's command line, program first, to be started without a shell:
//   same-user:             <helper> --portable-pipe <pipe> --nonce <nonce>
//   protected, root:       <helper> --pipe <pipe> --nonce <nonce>
//   protected, otherwise:  /usr/bin/pkexec <helper> --pipe <pipe> --nonce <nonce>
// pkexec is the system roots' elevation program, at its fixed path (below a test root in a test build).
std::vector<std::string> BuildHelperCommandLine(InstallMode mode, const std::string& helperPath,
                                                const std::string& nonce, uid_t effectiveUid);

}  // namespace glowmere::runner
