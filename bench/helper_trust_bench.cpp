// The helper's code-signature check and fixed-executable capture of one large signed file.
// bench/helper_trust_compare.sh makes the file and a test trust store, times sha256sum on the file in
// the same run and prints the ratios; it needs a build with HOISTWARDEN_TEST_ROOTS, since only such a
// build reads a trust store other than the machine's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/executable_file_calls.h"
#include "trust/authenticode_verifier.h"
#include "trust/retained_executable_identity.h"

namespace {

constexpr const char* kFileVariable = "HELPER_TRUST_BENCH_FILE";

void VerifySigner(benchmark::State& state, const std::string& path) {
  hoistwarden::platform::OwnedHandle file;
  if (hoistwarden::platform::OpenRegularFileNoFollow(path, file) != 0) {
    state.SkipWithError("the file cannot be opened");
    return;
  }
  for (auto _ : state) {
    const hoistwarden::trust::AuthenticodeVerdict verdict =
        hoistwarden::trust::VerifyAuthenticodeSigner(file.get(), path);
    if (!verdict.trusted) {
      state.SkipWithError("the file is not trusted: is the test root named?");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void OpenFixed(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const hoistwarden::trust::RetainedExecutableIdentity identity = hoistwarden::trust::OpenFixedExecutable(path);
    if (!identity.authenticodeTrusted) {
      state.SkipWithError("the file is not trusted: is the test root named?");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* given = std::getenv(kFileVariable);
  if (given == nullptr || *given == '\0') {
    std::cerr << kFileVariable << " must name a signed file; bench/helper_trust_compare.sh makes one\n";
    return 2;
  }
  const std::string path(given);
  benchmark::RegisterBenchmark("VerifyAuthenticodeSigner", VerifySigner, path)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("OpenFixedExecutable", OpenFixed, path)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
