/*
 * Builds the helper's argument list, with the elevation program in front only when a protected
 * install is started by a user other than root.
 */
#include "update_plugin/helper_command_line.h"

#include "platform/system_roots.h"
#include "system/pipe_nonce.h"

namespace glowmere::runner {

std::vector<std::string> BuildHelperCommandLine(InstallMode mode, const std::string& helperPath,
                                                const std::string& nonce, uid_t effectiveUid) {
  std::vector<std::string> argv;
  if (mode == InstallMode::kProtected && effectiveUid != 0) {
    argv.push_back(hoistwarden::platform::CurrentSystemRoots().elevationProgram);
  }
  argv.push_back(helperPath);
  argv.emplace_back(mode == InstallMode::kSameUser ? "--portable-pipe" : "--pipe");
  // HelperLink names its server with the same function, so both sides meet only if they use the
  // same nonce.
  argv.push_back(PipeNameForNonce(nonce));
  argv.emplace_back("--nonce");
  argv.push_back(nonce);
  return argv;
}

}  // namespace glowmere::runner
