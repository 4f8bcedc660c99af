#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "channel/channel_value.h"
#include "platform/owned_handle.h"

namespace glowmere::runner {

// How a started program ended.
struct ProcessEnd {
  bool signalled = false;
  // The exit code, or the signal number when `signalled`.
  int value = 0;

  // {"exitCode": n} or {"signal": n}.
  ChannelValue details() const;
  std::string describe() const;
};

// A program this process started, watched through a pidfd. The process is never reaped behind the
// owner's back, so its id cannot pass to another process while the owner holds it.
class StartedProcess {
 public:
  // Starts argv[0] (an absolute path, never searched in PATH) with exactly these arguments, in a
  // session of its own so it outlives this process, with /dev/null as standard input, output and
  // error, default signal handling, and no other descriptor of this process. Raises a PlatformFailure
  // "helperUnavailable" when it cannot be started.
  static StartedProcess Start(const std::vector<std::string>& argv);

  StartedProcess(StartedProcess&&) noexcept = default;
  StartedProcess& operator=(StartedProcess&&) noexcept = default;
  // Leaves the process running, unreaped.
  ~StartedProcess() = default;

  pid_t pid() const noexcept { return pid_; }
  int pidfd() const noexcept { return pidfd_.get(); }

  bool hasEnded() const;
  // Waits as long as it takes for the process to end and reaps it; raises a PlatformFailure
  // "pluginFailure" when its end cannot be observed.
  ProcessEnd waitForEnd();
  // The same; nothing when its end cannot be observed.
  std::optional<ProcessEnd> awaitEnd() noexcept;
  // Asks the system to kill it; a process that changed its user may refuse, which is not an error.
  void kill() const noexcept;

 private:
  StartedProcess(pid_t pid, hoistwarden::platform::OwnedHandle pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

  pid_t pid_ = -1;
  hoistwarden::platform::OwnedHandle pidfd_;
};

}  // namespace glowmere::runner
