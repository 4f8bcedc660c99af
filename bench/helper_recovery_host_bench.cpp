// The protected recovery host's start to readiness (register the SYSTEM task, start it as
// verna-lift-tasks does, wait for the host's readiness event; the removal is not timed), beside a plain
// fork, exec and wait of the same host program. bench/helper_recovery_host_compare.sh installs a copy of
// this program as the helper in a test root and prints both medians; it needs root and a build with
// HOISTWARDEN_TEST_ROOTS.
//
// Started as "hoistwarden --recover-current <txid>", this program is the host: it reads the readiness
// nonce from "host.conf" in its folder, sets the readiness event (nothing when none exists) and ends.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "recovery/protected_host/task_scheduler_windows_recovery_host_controller.h"
#include "recovery/protected_host/windows_recovery_task_definition.h"
#include "trust/helper_policy_services.h"
#include "trust/protected_helper_endpoint_record.h"

namespace {

constexpr const char* kHostVariable = "HELPER_RECOVERY_BENCH_HOST";
constexpr const char* kTransaction = "3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b";
constexpr std::uint32_t kTimeoutMilliseconds = 30000;

hoistwarden::trust::ProtectedHelperEndpointRecord Endpoint(const std::string& helperPath) {
  const std::string folder = helperPath.substr(0, helperPath.rfind('/'));
  const std::string digest(64, 'a');
  return {1,      "policy", "bench.app", "service", helperPath, folder + "/verna_lift_helper_policy.json",
          digest, digest};
}

std::filesystem::path ConfigOf(const std::string& host) {
  return std::filesystem::path(host).parent_path() / "host.conf";
}

int RunAsHost(const std::string& helperPath, const char* transaction) {
  std::ifstream conf("host.conf");
  std::string nonce;
  std::getline(conf, nonce);
  try {
    hoistwarden::recovery::SignalRecoveryReadiness(
        hoistwarden::recovery::BuildRecoveryTaskDefinition(Endpoint(helperPath), transaction, nonce));
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}

void StartToReadiness(benchmark::State& state, const std::string& host) {
  hoistwarden::recovery::TaskSchedulerWindowsRecoveryHostController controller;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string nonce = hoistwarden::trust::GenerateSecureReadyToken();
    std::ofstream(ConfigOf(host), std::ios::trunc) << nonce << "\n";
    const hoistwarden::recovery::WindowsRecoveryTaskDefinition definition =
        hoistwarden::recovery::BuildRecoveryTaskDefinition(Endpoint(host), kTransaction, nonce);
    state.ResumeTiming();
    try {
      controller.start(definition, kTimeoutMilliseconds);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    state.PauseTiming();
    controller.remove(definition);
    state.ResumeTiming();
  }
}

void ForkExecWait(benchmark::State& state, const std::string& host) {
  const std::string folder = std::filesystem::path(host).parent_path().string();
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(folder.c_str()) == 0) {
        ::execl(host.c_str(), host.c_str(), "--recover-current", kTransaction, static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("the host did not run");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--recover-current") {
    return RunAsHost(argv[0], argv[2]);
  }
  const char* host = std::getenv(kHostVariable);
  if (host == nullptr || *host == '\0') {
    std::cerr << kHostVariable
              << " must name the installed host; bench/helper_recovery_host_compare.sh makes one\n";
    return 2;
  }
  benchmark::RegisterBenchmark("RecoveryHostStartToReadiness", StartToReadiness, std::string(host))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("HostForkExecWait", ForkExecWait, std::string(host))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
