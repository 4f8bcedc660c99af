// Restage of one signed vendor installer: the source's signature and digest checked, the copy written,
// flushed and checked again, its writable descriptor exchanged for a read-only one. Run by
// bench/helper_inno_restage_compare.sh, which makes the installer and a test trust store and times `cp`
// and `sha256sum` on the same file in the same run; it needs a build with HOISTWARDEN_TEST_ROOTS, since
// only such a build reads a trust store other than the machine's.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/owned_handle.h"
#include "trust/protected_inno_restage.h"
#include "trust/retained_executable_identity.h"

namespace {

constexpr const char* kInstallerVariable = "HELPER_INNO_BENCH_INSTALLER";
constexpr const char* kParentVariable = "HELPER_INNO_BENCH_PARENT";
constexpr const char* kTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";

void RestageInstaller(benchmark::State& state, const std::string& installer, const std::string& parent) {
  const hoistwarden::trust::RetainedExecutableIdentity identity =
      hoistwarden::trust::OpenFixedExecutable(installer);
  if (!identity.authenticodeTrusted) {
    state.SkipWithError("the installer is not trusted: is the test root named?");
    return;
  }
  const auto length = static_cast<std::int64_t>(std::filesystem::file_size(installer));
  const hoistwarden::platform::OwnedHandle caller(
      static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0U)));
  for (auto _ : state) {
    hoistwarden::trust::ProtectedInnoRestageOwner restage = hoistwarden::trust::RestageProtectedInnoInstaller(
        installer, parent, kTransactionId, identity.sha256, length, caller.get());
    state.PauseTiming();
    restage.reset();  // not preserved: the release removes the copy
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

}  // namespace

int main(int argc, char** argv) {
  const char* installer = std::getenv(kInstallerVariable);
  const char* parent = std::getenv(kParentVariable);
  if (installer == nullptr || parent == nullptr) {
    std::cerr
        << kInstallerVariable << " and " << kParentVariable
        << " must name a signed installer and a root-owned folder; bench/helper_inno_restage_compare.sh "
           "makes them\n";
    return 2;
  }
  benchmark::RegisterBenchmark("RestageProtectedInnoInstaller", RestageInstaller, std::string(installer),
                               std::string(parent))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
