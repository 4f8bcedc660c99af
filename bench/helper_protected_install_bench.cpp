// A protected install of a signed ZIP with a payload of 100 MiB through the real helper, from the
// application's request to the relaunched application's start, beside the plain way of putting the same
// archive in place (`unzip -q` into a new folder, then `cp -a` of it over the installation's folder),
// in the same run. Needs root (a throwaway user and a root-owned test root) and a build with the tests
// and the helper's test roots; see bench/helper_protected_install_compare.sh.

#include <benchmark/benchmark.h>
#include <unistd.h>

#if HOISTWARDEN_TEST_ROOTS

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "install_run.h"
#include "scenario_world.h"
#include "trust/inno_restage_fixture.h"

namespace {

using hoistwarden::e2e::BuiltStage;
using hoistwarden::e2e::Clock;
using hoistwarden::e2e::ScenarioWorld;

constexpr std::size_t kPayloadBytes = 100 * 1024 * 1024;

// One world for both contenders: built once, its stage kept as a template.
struct InstallBench {
  InstallBench() : world(ScenarioWorld::Kind::protectedInstall, kPayloadBytes) {
    if (!world.ready() ||
        world.runHelper({"--register-endpoint"}) != hoistwarden::e2e::ProcessEnd::Exited(0)) {
      return;
    }
    stage = world.stage();
    archive = world.root() / "bench-archive.zip";
    std::filesystem::copy_file(stage.folder / ".verna_lift_artifact.zip", archive);
    stageTemplate = world.root() / "bench-stage";
    std::filesystem::copy(stage.folder, stageTemplate, std::filesystem::copy_options::recursive);
    ready = true;
  }

  // A fresh copy of the stage (the helper removes it once installed) and the old installation.
  void reset() const {
    std::filesystem::remove_all(stage.folder);
    std::filesystem::copy(stageTemplate, stage.folder, std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(stage.folder)) {
      ::lchown(entry.path().c_str(), world.user().uid(), world.user().gid());
    }
    ::chown(stage.folder.c_str(), world.user().uid(), world.user().gid());
    world.restoreOldInstallation();
    ::sync();
  }

  ScenarioWorld world;
  BuiltStage stage;
  std::filesystem::path archive;
  std::filesystem::path stageTemplate;
  bool ready = false;
};

InstallBench& Bench() {
  static InstallBench bench;
  return bench;
}

double Seconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

void HelperProtectedInstall(benchmark::State& state) {
  if (::geteuid() != 0 || !Bench().ready) {
    state.SkipWithError("needs root and a world that could be built");
    return;
  }
  InstallBench& bench = Bench();
  for (auto _ : state) {
    bench.reset();
    const int before = bench.world.starts();
    const Clock::time_point start = Clock::now();
    const hoistwarden::e2e::AppRun run =
        hoistwarden::e2e::RunInstall(bench.world, hoistwarden::testing::RandomTransactionId(), bench.stage);
    const bool relaunched = hoistwarden::e2e::WaitFor([&] { return bench.world.starts() > before; },
                                                      Clock::now() + hoistwarden::e2e::kScenarioDeadline);
    const Clock::time_point end = Clock::now();
    if (!relaunched || run.lines.empty() || run.lines.front() != "handedOver") {
      state.SkipWithError("the install did not relaunch the application");
      return;
    }
    state.SetIterationTime(Seconds(end - start));
    bench.world.awaitQuiet();
  }
}

void UnzipThenCopy(benchmark::State& state) {
  if (::geteuid() != 0 || !Bench().ready) {
    state.SkipWithError("needs root and a world that could be built");
    return;
  }
  InstallBench& bench = Bench();
  const std::filesystem::path unzipped = bench.world.root() / "bench-unzipped";
  const std::string command = "unzip -q '" + bench.archive.string() + "' -d '" + unzipped.string() +
                              "' && cp -a '" + unzipped.string() + "/.' '" + bench.world.target().string() +
                              "'";
  for (auto _ : state) {
    bench.reset();
    std::filesystem::remove_all(unzipped);
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const Clock::time_point end = Clock::now();
    if (status != 0) {
      state.SkipWithError("unzip or cp failed");
      return;
    }
    state.SetIterationTime(Seconds(end - start));
  }
}

}  // namespace

BENCHMARK(HelperProtectedInstall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(UnzipThenCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

#else

namespace {

void HelperProtectedInstall(benchmark::State& state) {
  for (auto _ : state) {
    state.SkipWithError("needs a build with the tests and -DHOISTWARDEN_TEST_ROOTS=ON");
    break;
  }
}

}  // namespace

BENCHMARK(HelperProtectedInstall);

#endif

BENCHMARK_MAIN();
