// A test-build program that plays the portable helper: tests sign a copy of it, put a portable policy
// beside it and run it as a throwaway user, since the steps below read the running executable.
//   portable_recovery_probe prepare <pid>   load the portable policy for the caller <pid> and make or
//                                           confirm the stable copy
//   portable_recovery_probe validate        prove that the running program is the stable copy
//   portable_recovery_probe --portable-recover-current <txid>
//                                           play the recovery host that the per-user task starts, as
//                                           PORTABLE_PROBE_HOST says: "signal" (prove itself, then set
//                                           the readiness event of the nonce PORTABLE_PROBE_NONCE),
//                                           "exit" (end at once), "hang" (wait until its starter, the
//                                           process PORTABLE_PROBE_PARENT names, ends) or "recover"
//                                           (the real run; prints its result code), which is also what
//                                           a host the task runner starts (no PORTABLE_PROBE_HOST)
//                                           does; first appends "<uid> <txid> <pid>" to
//                                           $HOME/portable-probe-host.log
// Prints "endpoint <host directory>" and exits with 0, or prints the error's message and exits with 1.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "recovery/portable_endpoint/portable_recovery_process.h"
#include "recovery/portable_endpoint/portable_recovery_task_definition.h"
#include "recovery/portable_recovery/portable_recovery_host_controller.h"
#include "recovery/portable_recovery/portable_recovery_run.h"
#include "recovery/portable_recovery/stable_copy_preparation.h"
#include "trust/portable_helper_policy_load.h"

namespace {

using namespace hoistwarden;

int OpenPidfd(const char* pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(pid), 0U));
}

// A handle of its own on a descriptor the policy load keeps.
platform::FileHandle Borrow(const platform::OwnedHandle& handle) {
  return platform::FileHandle(platform::OwnedHandle(::fcntl(handle.get(), F_DUPFD_CLOEXEC, 0)));
}

std::string Run(std::string_view mode, const char* argument) {
  if (mode == "prepare" && argument != nullptr) {
    const platform::OwnedHandle caller(OpenPidfd(argument));
    const trust::TrustedPortableHelperPolicy loaded = trust::LoadPortableHelperPolicy(caller.get());
    return recovery::PreparePortableRecoveryEndpoint(loaded.policy, loaded.helperIdentity,
                                                     Borrow(loaded.helperHandle), Borrow(loaded.policyHandle),
                                                     caller.get())
        .hostDirectory;
  }
  if (mode == "--portable-recover-current" && argument != nullptr) {
    if (const char* home = ::getenv("HOME")) {
      std::ofstream(std::string(home) + "/portable-probe-host.log", std::ios::app)
          << ::getuid() << " " << argument << " " << ::getpid() << "\n";
    }
    const char* behaviour = ::getenv("PORTABLE_PROBE_HOST");
    const std::string_view host = behaviour == nullptr ? "recover" : behaviour;
    if (host == "exit") {
      return "exited";
    }
    if (host == "recover") {
      recovery::TaskSchedulerPortableWindowsRecoveryHostController controller;
      return recovery::RunPortableRecoveryHost(argument, controller).resultCode;
    }
    if (host == "hang") {
      // The starter names itself: a parent read only now may already be whoever adopted the host after
      // the starter gave up waiting, and that one would never end.
      const char* starter = ::getenv("PORTABLE_PROBE_PARENT");
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (starter != nullptr && std::to_string(::getppid()) == starter) {
        ::pause();
      }
      return "parent ended";
    }
    const recovery::ValidatedPortableRecoveryProcess proven = recovery::ValidatePortableRecoveryProcess();
    const char* nonce = ::getenv("PORTABLE_PROBE_NONCE");
    if (nonce != nullptr) {
      recovery::SignalPortableRecoveryReadiness(
          recovery::BuildPortableRecoveryTaskDefinition(proven.endpoint, argument, nonce));
    }
    return proven.endpoint.hostDirectory;
  }
  if (mode == "validate") {
    return recovery::ValidatePortableRecoveryProcess().endpoint.hostDirectory;
  }
  throw std::invalid_argument("unknown probe mode");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("unknown probe mode\n", stdout);
    return 1;
  }
  try {
    std::printf("endpoint %s\n", Run(argv[1], argc > 2 ? argv[2] : nullptr).c_str());
    return 0;
  } catch (const std::exception& error) {
    std::printf("%s\n", error.what());
    return 1;
  }
}
