// What the size of what root is handed costs: the refusal of a caller whose program has a 64 GiB hole
// (the request binding checks the size before it reads a byte), and a protected install of a release
// of 20,000 small files beside one of 2,000, from the application's request to the relaunched
// application's start, reported per file. Needs root (a throwaway user and a root-owned test root) and
// a build with the tests and the helper's test roots; see bench/helper_release_size_compare.sh.

#include <benchmark/benchmark.h>
#include <unistd.h>

#if HOISTWARDEN_TEST_ROOTS

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "install_run.h"
#include "platform/process_start_identity.h"
#include "scenario_world.h"
#include "trust/inno_restage_fixture.h"
#include "trust/install_request_checks.h"
#include "trust/install_request_world.h"

namespace {

using hoistwarden::e2e::Clock;
using hoistwarden::e2e::ScenarioWorld;

double ReleaseSizeSeconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

void OversizedCallerRefusal(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("needs root");
    return;
  }
  hoistwarden::testing::InstallRequestWorld world;
  if (!world.ready()) {
    state.SkipWithError("the world could not be built");
    return;
  }
  // The request and policy of the program as signed; then the caller runs it with the hole.
  hoistwarden::core::NativeInstallRequestV1 request = world.request();
  const hoistwarden::trust::WindowsHelperPolicy policy = world.policy();
  const std::filesystem::path program = world.target() / hoistwarden::testing::kInstallExecutable;
  const std::filesystem::path sparse = program.string() + ".sparse";
  std::filesystem::copy_file(program, sparse);
  std::filesystem::resize_file(sparse, std::uint64_t{64} << 30);
  std::filesystem::rename(sparse, program);
  std::int64_t startIdentity = 0;
  if (!world.startCaller(program) ||
      hoistwarden::platform::ReadPidfdStartIdentity(world.caller(), startIdentity) != 0) {
    state.SkipWithError("the caller could not be started");
    return;
  }
  request.caller.processId = hoistwarden::trust::RetainedProcessId(world.caller());
  request.caller.processStartIdentity = hoistwarden::platform::FormatProcessStartIdentity(startIdentity);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    bool refused = false;
    hoistwarden::trust::CallerProgramMeasurement callerProgram;
    try {
      hoistwarden::trust::VerifyCallerBinding(world.caller(), callerProgram, world.target().string(), request,
                                              policy);
    } catch (const std::exception&) {
      refused = true;
    }
    const Clock::time_point end = Clock::now();
    if (!refused) {
      state.SkipWithError("the oversized caller was accepted");
      return;
    }
    state.SetIterationTime(ReleaseSizeSeconds(end - start));
  }
}

// One protected install of a release of `files` small files, timed to the relaunch.
void ProtectedInstallOfFiles(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  if (::geteuid() != 0) {
    state.SkipWithError("needs root");
    return;
  }
  for (auto _ : state) {
    auto world = std::make_unique<ScenarioWorld>(ScenarioWorld::Kind::protectedInstall, 0, files);
    if (!world->ready() ||
        world->runHelper({"--register-endpoint"}) != hoistwarden::e2e::ProcessEnd::Exited(0)) {
      state.SkipWithError("the world could not be built");
      return;
    }
    const hoistwarden::e2e::BuiltStage stage = world->stage();
    ::sync();
    const Clock::time_point start = Clock::now();
    const hoistwarden::e2e::AppRun run =
        hoistwarden::e2e::RunInstall(*world, hoistwarden::testing::RandomTransactionId(), stage);
    const bool relaunched = hoistwarden::e2e::WaitFor([&] { return world->starts() > 0; },
                                                      Clock::now() + hoistwarden::e2e::kScenarioDeadline);
    const Clock::time_point end = Clock::now();
    if (!relaunched || run.lines.empty() || run.lines.front() != "handedOver") {
      state.SkipWithError("the install did not relaunch the application");
      return;
    }
    state.SetIterationTime(ReleaseSizeSeconds(end - start));
    world->awaitQuiet();
    world.reset();
  }
  state.counters["files"] = static_cast<double>(files);
}

}  // namespace

BENCHMARK(OversizedCallerRefusal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ProtectedInstallOfFiles)
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

#else

namespace {

void OversizedCallerRefusal(benchmark::State& state) {
  for (auto _ : state) {
    state.SkipWithError("needs a build with the tests and -DHOISTWARDEN_TEST_ROOTS=ON");
    break;
  }
}

}  // namespace

BENCHMARK(OversizedCallerRefusal);

#endif

BENCHMARK_MAIN();
