#pragma once

namespace glowmere::runner {

// How the helper may replace the installed application.
enum class InstallMode {
  // The user owns and may write the install root and its parent: the helper runs as the user
  // ("--portable-pipe", target class "sameUserWritable").
  kSameUser,
  // Anything else: the helper runs as root ("--pipe", target class "applicationDirectory").
  kProtected,
};

}  // namespace glowmere::runner
