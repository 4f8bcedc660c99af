#pragma once

#include <cstdint>
#include <string>

namespace glowmere::runner {

// How the running application names itself in an install request. Each raises a PlatformFailure
// "callerIdentityUnavailable" when the system cannot tell.
struct CurrentProcessIdentity {
  std::int64_t processId = 0;
  // "linux:" and 16 hex digits (FormatProcessStartIdentity).
  std::string startIdentity;
  // SHA-256 of the running executable's bytes, read through one descriptor of /proc/self/exe so the
  // digest belongs to the image that runs, whatever has since been moved to its path.
  std::string executableSha256;
};

CurrentProcessIdentity ReadCurrentProcessIdentity();

}  // namespace glowmere::runner
