#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/owned_handle.h"
#include "system/started_process.h"

namespace glowmere::runner {

// The listening end of the pipe an install helper connects to: an AF_UNIX stream socket in the
// abstract namespace, so no file is created and the name vanishes with the socket. Anyone on the
// machine may connect to an abstract name; the random name keeps it unguessable, and only the
// expected process is served.
class HelperPipeServer {
 public:
  // Binds and listens on the abstract name `name`. Raises a PlatformFailure "pipeFailed".
  explicit HelperPipeServer(std::string name);

  const std::string& name() const noexcept { return name_; }

  // The connection of `helper`, waiting until `deadline`. A peer whose process is not the helper, or
  // whose user is not `helperUid`, is closed unheard and waiting goes on. Nothing when the helper
  // ended first; a PlatformFailure "helperNotConnected" when the deadline passed.
  std::optional<hoistwarden::platform::OwnedHandle> acceptHelper(
      const StartedProcess& helper, uid_t helperUid, std::chrono::steady_clock::time_point deadline);

 private:
  std::string name_;
  hoistwarden::platform::OwnedHandle listener_;
};

}  // namespace glowmere::runner
