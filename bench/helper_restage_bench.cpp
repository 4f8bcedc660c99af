// Restage of one signed archive into a sealed payload: copy, digest, extraction, seal. Run by
// bench/helper_restage_compare.sh, which builds the archive and times `unzip -q` on it in the same
// run; the archive's path comes from HELPER_RESTAGE_BENCH_ARCHIVE.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/access_check.h"
#include "platform/file_system_calls.h"
#include "transactions/archive_restage.h"
#include "transactions/pinned_directory.h"
#include "transactions/windows_archive_restage_error.h"

namespace {

namespace fs = std::filesystem;
using hoistwarden::transactions::ArchiveRestageResult;
using hoistwarden::transactions::RestageAuthority;

constexpr const char* kArchiveVariable = "HELPER_RESTAGE_BENCH_ARCHIVE";
constexpr const char* kTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kManifest = R"({"packageId":"bench"})";

std::string ReadAll(const fs::path& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void HelperRestageArchive(benchmark::State& state) {
  const char* archive = std::getenv(kArchiveVariable);
  if (archive == nullptr) {
    state.SkipWithError("HELPER_RESTAGE_BENCH_ARCHIVE names no archive");
    return;
  }
  // The stage and the restage parent lie beside the archive, on its file system.
  const fs::path work = fs::path(archive).parent_path() / ("restage-bench." + std::to_string(::getpid()));
  const fs::path stage = work / "verna_lift_stage_bench";
  const fs::path parent = work / "install";
  fs::create_directories(stage);
  fs::create_directories(parent);
  fs::copy_file(archive, stage / ".verna_lift_artifact.zip");
  const std::string artifactSha = hoistwarden::transactions::RestageSha256Hex(ReadAll(archive));
  const std::string descriptorSha = hoistwarden::transactions::RestageSha256Hex(kManifest);
  const auto length = static_cast<std::int64_t>(fs::file_size(archive));
  const hoistwarden::platform::CredentialSnapshot caller = hoistwarden::platform::CurrentCredentials();

  // Pinned once, as the authorizer pins them.
  const hoistwarden::platform::FileHandle pinnedStage =
      hoistwarden::transactions::PinDirectoryPath(stage.string()).handle;
  const hoistwarden::transactions::PinnedDirectory pinnedParent =
      hoistwarden::transactions::PinDirectoryPath(parent.string());
  // The stage lies on disk as the application left it long before: the restage's flushes must not
  // write this setup's copy of the archive.
  if (hoistwarden::platform::SyncFileSystem(pinnedStage.descriptor()) != 0) {
    state.SkipWithError("the stage's file system could not be flushed");
    fs::remove_all(work);
    return;
  }

  for (auto _ : state) {
    ArchiveRestageResult result = hoistwarden::transactions::RestageSignedArchive(
        {.stage = pinnedStage,
         .restageParent = pinnedParent,
         .transactionId = kTransactionId,
         .packageId = "bench",
         .descriptorSha256 = descriptorSha,
         .artifactSha256 = artifactSha,
         .artifactLength = length,
         .releaseManifestText = kManifest,
         .authority = RestageAuthority::portableExactCaller,
         .caller = &caller,
         .limits = hoistwarden::transactions::kArchiveRestageHardBounds,
         .clock = hoistwarden::platform::SystemClock()});
    state.PauseTiming();
    result = ArchiveRestageResult();  // an armed result removes its payload, copy and record
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
  fs::remove_all(work);
}

BENCHMARK(HelperRestageArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
