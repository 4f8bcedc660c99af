// A test-build program that loads the helper policy beside itself, as the helper does, and prints the
// outcome: the loads read the running executable, so tests sign a copy of this program and run it.
//   policy_load_probe register          load for the endpoint and register it
//   policy_load_probe validate          load for the endpoint
//   policy_load_probe pipe <pid>        load for the pipe caller <pid>
//   policy_load_probe recover <txid>    load for the recovery of a transaction
//   policy_load_probe portable <pid>    load the portable policy for the caller <pid>
// Prints "loaded <policy id>" and exits with 0, or prints the error's message and exits with 1.

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "platform/system_roots.h"
#include "trust/portable_helper_policy_load.h"
#include "trust/protected_endpoint_registry.h"
#include "trust/protected_helper_policy_load.h"

namespace {

int OpenPidfd(const char* pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(pid), 0U));
}

std::string Load(std::string_view mode, const char* argument) {
  using namespace hoistwarden::trust;
  if (mode == "register" || mode == "validate") {
    const TrustedProtectedHelperPolicy loaded = LoadProtectedHelperPolicyForEndpoint();
    if (mode == "register") {
      RegisterProtectedHelperEndpoint(hoistwarden::platform::CurrentSystemRoots().registry, loaded.endpoint);
    }
    return loaded.policy.texts().policyId;
  }
  if (mode == "pipe" && argument != nullptr) {
    return LoadProtectedHelperPolicyForPipeCaller(OpenPidfd(argument)).policy.texts().policyId;
  }
  if (mode == "recover" && argument != nullptr) {
    return LoadProtectedHelperPolicyForRecovery(argument).policy.texts().policyId;
  }
  if (mode == "portable" && argument != nullptr) {
    return LoadPortableHelperPolicy(OpenPidfd(argument)).policy.texts().policyId;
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
    std::printf("loaded %s\n", Load(argv[1], argc > 2 ? argv[2] : nullptr).c_str());
    return 0;
  } catch (const std::exception& error) {
    std::printf("%s\n", error.what());
    return 1;
  }
}
