/*
 * Starts a program detached from this process and follows it through a pidfd. Start prepares the
 * spawn settings, spawns, and opens the pidfd while the child is still unreaped; a StartedProcess
 * exists only once all of that has worked. Polling the pidfd shows the end without consuming it,
 * while awaitEnd, which waitForEnd builds on, reaps the child and yields its exit code or signal.
 */
#include "system/started_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"

extern char** environ;

namespace glowmere::runner {
namespace {

using hoistwarden::platform::OwnedHandle;

[[noreturn]] void CannotStart(const std::string& program, int error) {
  throw PlatformFailure(verna_lift_error_code::kHelperUnavailable,
                        "The install helper " + program + " cannot be started: " + std::strerror(error));
}

// The spawn attributes and file actions, released on every path.
class SpawnSettings {
 public:
  // A constructor cannot return an error, so each result is kept: configure reports a failed one,
  // and the destructor releases only what was set up.
  SpawnSettings() {
    attributesReady_ = ::posix_spawnattr_init(&attributes_) == 0;
    actionsReady_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSettings() {
    if (attributesReady_) ::posix_spawnattr_destroy(&attributes_);
    if (actionsReady_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  // A copy would release the same attributes and actions twice.
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // 0 or the first error.
  int configure() {
    if (!attributesReady_ || !actionsReady_) return ENOMEM;
    // A new program inherits the signal mask and the ignored signals of its parent. The empty mask
    // and the full default set clear both, so the helper does not start with, say, SIGTERM
    // blocked.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // All the calls run, in order, before the first result is looked at. The child carries out the
    // file actions in the order they were added: descriptor 1 must be open before it is copied to
    // 2, and closing from 3 upwards comes last.
    for (const int error :
         {::posix_spawnattr_setflags(&attributes_, flags), ::posix_spawnattr_setsigmask(&attributes_, &none),
          ::posix_spawnattr_setsigdefault(&attributes_, &all),
          ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0),
          ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0),
          ::posix_spawn_file_actions_adddup2(&actions_, 1, 2),
          ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3)}) {
      if (error != 0) return error;
    }
    return 0;
  }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
  bool attributesReady_ = false;
  bool actionsReady_ = false;
};

}  // namespace

ChannelValue ProcessEnd::details() const {
  return ChannelValue::Map{{signalled ? "signal" : "exitCode", ChannelValue(value)}};
}

std::string ProcessEnd::describe() const {
  return signalled ? "was killed by signal " + std::to_string(value)
                   : "exited with code " + std::to_string(value);
}

StartedProcess StartedProcess::Start(const std::vector<std::string>& argv) {
  // An empty list raises std::out_of_range here, not a PlatformFailure.
  const std::string& program = argv.at(0);
  // A relative name would be found from whatever folder this process was started in.
  if (program.empty() || program.front() != '/') {
    throw PlatformFailure(verna_lift_error_code::kHelperUnavailable,
                          "The install helper path \"" + program + "\" is not absolute.");
  }
  SpawnSettings settings;
  if (const int error = settings.configure(); error != 0) CannotStart(program, error);
  // These pointers borrow the strings in argv, which outlive the spawn call. The closing null
  // marks the end of the list, hence the extra place reserved.
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  pid_t pid = -1;
  if (const int error = ::posix_spawn(&pid, program.c_str(), settings.actions(), settings.attributes(),
                                      arguments.data(), environ);
      error != 0) {
    CannotStart(program, error);
  }
  // The child is not reaped before this pidfd is open, so the id still names it.
  OwnedHandle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)));
  if (!pidfd.valid()) {
    // Saved first, because kill and waitpid may overwrite errno. Without a pidfd the child could
    // not be followed, so it is ended and reaped rather than left behind.
    const int error = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    CannotStart(program, error);
  }
  return StartedProcess(pid, std::move(pidfd));
}

// A timeout of 0 makes this a look, not a wait. A pidfd turns readable when its process ends, and
// polling does not reap it, so the end can still be collected afterwards.
bool StartedProcess::hasEnded() const {
  pollfd entry{pidfd_.get(), POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

ProcessEnd StartedProcess::waitForEnd() {
  const std::optional<ProcessEnd> end = awaitEnd();
  if (!end) {
    // errno still holds the error of the waitid call in awaitEnd.
    throw PlatformFailure(
        verna_lift_error_code::kPluginFailure,
        std::string("The install helper's end cannot be observed: ") + std::strerror(errno));
  }
  return *end;
}

// Reaps the child, so the end can be collected once: a second call finds no child and gives
// nothing. waitForEnd has the same limit.
std::optional<ProcessEnd> StartedProcess::awaitEnd() noexcept {
  siginfo_t info{};
  int result = 0;
  do {
    result = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info, WEXITED);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return std::nullopt;
  // si_status holds the exit code for CLD_EXITED and the signal number otherwise, including a
  // death with a core dump.
  return ProcessEnd{info.si_code != CLD_EXITED, info.si_status};
}

// Signals through the pidfd, not the id, so it cannot hit another process even after this one was
// reaped and its id reused.
void StartedProcess::kill() const noexcept {
  ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0U);
}

}  // namespace glowmere::runner
