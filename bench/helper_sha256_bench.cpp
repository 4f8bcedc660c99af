// SHA-256 of one large file through the helper's file hash. bench/helper_sha256_compare.sh makes
// the file, times sha256sum on it in the same run and prints the ratio; run alone, the benchmark
// makes its own 256 MiB file in the temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sha256_hasher.h"
#include "platform/owned_handle.h"

namespace {

using hoistwarden::core::Sha256FailureMessages;
using hoistwarden::core::Sha256FileHex;
using hoistwarden::platform::OwnedHandle;

class BenchDigestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::uintmax_t kDefaultFileBytes = 256ull * 1024 * 1024;
constexpr const char* kFileVariable = "HELPER_SHA256_BENCH_FILE";

// The process id in the name keeps concurrent runs on separate files. Removing the file is left to
// main.
std::filesystem::path MakeDefaultFile() {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("helper_sha256_bench." + std::to_string(::getpid()));
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  // Only whole 1 MiB blocks are written, 256 for the default size; a size that is no multiple of
  // the block would be rounded up.
  for (std::uintmax_t written = 0; written < kDefaultFileBytes; written += block.size()) {
    for (std::size_t i = 0; i < block.size(); ++i) {
      // The product is shifted before the cast, so each byte is bits 24 to 31 of its file offset
      // times the constant: offset 1 gives 0x9E3779B1 and so 0x9E. The content is the same on
      // every run.
      block[i] = static_cast<char>((written + i) * 2654435761u >> 24);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  return path;
}

void HelperSha256File(benchmark::State& state, const std::filesystem::path& path) {
  // Opened once ahead of the loop, so the timing leaves out the open.
  const OwnedHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    state.SkipWithError("the file cannot be opened");
    return;
  }
  const auto messages = Sha256FailureMessages::Uniform("benchmark SHA-256 failed");
  for (auto _ : state) {
    // Keeps the compiler from discarding the otherwise unused digest.
    benchmark::DoNotOptimize(Sha256FileHex<BenchDigestError>(file, messages));
  }
  // Four iterations over 256 MiB count as 1 GiB, from which the library derives the throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

}  // namespace

int main(int argc, char** argv) {
  const char* given = std::getenv(kFileVariable);
  // An empty variable counts as unset. The flag also guards the removal below, so a file given by
  // the caller is kept.
  const bool own_file = given == nullptr || *given == '\0';
  const std::filesystem::path path = own_file ? MakeDefaultFile() : std::filesystem::path(given);
  benchmark::RegisterBenchmark("HelperSha256File", HelperSha256File, path)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (own_file) {
    std::filesystem::remove(path);
  }
  return 0;
}
