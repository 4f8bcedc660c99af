// A test-build program that tasks start as the helper ("hoistwarden --recover-current <txid>"). It reads
// what to do from "host.conf" in its working folder (the folder of its path): a mode line, then the
// endpoint's package id and the readiness nonce. It first appends "<pid> <uid> <arguments>" as one line
// to "runs.log" there, then by mode:
//   signal  sets the readiness event of the definition it builds, then waits for "release"
//   exit    ends at once with exit code 3, never setting the event
//   wait    waits for "release" (a file in the folder), then ends with 0
// A wait gives up after 120 s, so that a failed test leaves no program behind for long.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "recovery/protected_host/task_scheduler_windows_recovery_host_controller.h"
#include "recovery/protected_host/windows_recovery_task_definition.h"
#include "trust/protected_helper_endpoint_record.h"

namespace {

void AwaitRelease() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (::access("release", F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string line = std::to_string(::getpid()) + " " + std::to_string(::getuid());
  for (int index = 1; index < argc; ++index) {
    line += std::string(" ") + argv[index];
  }
  line += "\n";
  const int log = ::open("runs.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0 || ::write(log, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return 10;
  }
  ::close(log);
  std::ifstream conf("host.conf");
  std::string mode;
  std::string packageId;
  std::string nonce;
  std::getline(conf, mode);
  std::getline(conf, packageId);
  std::getline(conf, nonce);
  if (mode == "exit") {
    return 3;
  }
  if (mode == "signal") {
    const std::string helperPath = argv[0];
    const std::string folder = helperPath.substr(0, helperPath.rfind('/'));
    const std::string digest(64, 'a');
    const hoistwarden::trust::ProtectedHelperEndpointRecord endpoint{
        1,      "policy", packageId, "service", helperPath, folder + "/verna_lift_helper_policy.json",
        digest, digest};
    try {
      hoistwarden::recovery::SignalRecoveryReadiness(
          hoistwarden::recovery::BuildRecoveryTaskDefinition(endpoint, argc > 2 ? argv[2] : "", nonce));
    } catch (const std::exception& error) {
      std::ofstream("signal.failed") << error.what();
      return 11;
    }
  }
  AwaitRelease();
  return 0;
}
