// Commit time of a directory replacement for a 10 MiB and a 1 GiB payload of 256 files each. The
// commit moves directories by rename and removes only the small old target, so both sizes should
// take about the same time; a copy would make the large one about a hundred times slower.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_sink.h"
#include "platform/file_handle.h"
#include "platform/process_start_identity.h"
#include "platform/test_seam.h"
#include "transactions/directory_replacement_transaction.h"
#include "transactions/pinned_directory.h"
#include "transactions/secure_file_primitives.h"

namespace {

namespace fs = std::filesystem;
using hoistwarden::platform::FileHandle;
using hoistwarden::transactions::PayloadIdentity;
using hoistwarden::transactions::WindowsDirectoryTransaction;

constexpr int kPayloadFiles = 256;
constexpr std::string_view kTransactionId = "3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f";

class NullEventSink final : public hoistwarden::platform::EventSink {
 public:
  void write(const char*, std::uint32_t, hoistwarden::platform::EventType,
             std::string_view) noexcept override {}
};

PayloadIdentity BenchPayloadIdentity(std::string_view marker) {
  PayloadIdentity identity;
  identity.packageId = std::string(marker);
  identity.authenticodePublisher = "Brightfold Inc";
  identity.packageIdentitySha256 = std::string(64, 'a');
  identity.stageProvenanceSha256 = std::string(64, 'b');
  identity.artifactSha256 = std::string(64, 'c');
  identity.executableRelativePath = "bin/glowmere-app";
  identity.executableSha256 = std::string(64, 'd');
  identity.payloadSealSha256 = std::string(64, 'e');
  return identity;
}

// Names a payload by its small marker file, as a sealed payload's verifier names it by its seal.
class MarkerVerifier final : public hoistwarden::transactions::WindowsInstallPayloadVerifier {
 public:
  PayloadIdentity verify(const FileHandle& directory, std::string_view name) override {
    return BenchPayloadIdentity(
        hoistwarden::transactions::ReadRelativeFileBounded(directory, std::string(name) + "/marker", 64));
  }
  void releaseRetainedHandles() override {}
};

// Writes `bytes` of real data spread over the payload files, then flushes the file system so that
// write-back does not run during the timed commits.
void WritePayload(const fs::path& stage, std::uint64_t bytes) {
  fs::create_directories(stage / "data");
  std::ofstream(stage / "marker") << "new";
  const std::uint64_t perFile = bytes / kPayloadFiles;
  std::vector<char> block(1 << 20);
  for (std::size_t index = 0; index < block.size(); ++index) {
    block[index] = static_cast<char>(index * 2654435761u >> 24);
  }
  for (int file = 0; file < kPayloadFiles; ++file) {
    std::ofstream out(stage / "data" / ("part-" + std::to_string(file)), std::ios::binary);
    for (std::uint64_t written = 0; written < perFile;) {
      const std::uint64_t chunk = std::min<std::uint64_t>(block.size(), perFile - written);
      out.write(block.data(), static_cast<std::streamsize>(chunk));
      written += chunk;
    }
  }
  ::sync();
}

void WriteOldTarget(const fs::path& target) {
  fs::create_directories(target / "bin");
  std::ofstream(target / "marker") << "old";
  std::ofstream(target / "bin" / "glowmere-app") << "old program";
}

void HelperCommit(benchmark::State& state) {
  NullEventSink sink;
  const hoistwarden::platform::ScopedTestSeam<hoistwarden::platform::EventSink> installed(sink);
  const fs::path parent = fs::temp_directory_path() / ("helper_commit_bench." + std::to_string(::getpid()));
  const fs::path target = parent / "app";
  const fs::path stage = parent / "app.stage";
  fs::remove_all(parent);
  WritePayload(stage, static_cast<std::uint64_t>(state.range(0)) << 20);
  const hoistwarden::transactions::PinnedDirectory pinnedParent =
      hoistwarden::transactions::PinDirectoryPath(parent.string());
  MarkerVerifier verifier;

  for (auto _ : state) {
    state.PauseTiming();
    WriteOldTarget(target);
    const FileHandle stageRoot = hoistwarden::transactions::PinDirectoryPath(stage.string()).handle;
    auto transaction =
        std::make_unique<WindowsDirectoryTransaction>(hoistwarden::transactions::DirectoryTransactionOptions{
            .targetParent = pinnedParent,
            .targetName = "app",
            .stageRoot = stageRoot,
            .transactionId = kTransactionId,
            .ownerProcessId = hoistwarden::platform::CurrentProcessId(),
            .expectedPayloadIdentity = BenchPayloadIdentity("new"),
            .verifier = verifier,
            .ownerStartIdentity = 1,
            .processes = hoistwarden::platform::SystemProcessStartIdentities(),
            .renamer = hoistwarden::platform::SystemEntryRenamer(),
            .clock = hoistwarden::platform::SystemClock()});
    transaction->prepare();
    transaction->acceptCommit();
    state.ResumeTiming();

    benchmark::DoNotOptimize(transaction->commit());

    state.PauseTiming();
    transaction.reset();
    // The payload becomes the next round's stage; the old target was removed by the commit.
    fs::rename(target, stage);
    state.ResumeTiming();
  }
  fs::remove_all(parent);
}

BENCHMARK(HelperCommit)
    ->ArgName("MiB")
    ->Arg(10)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    // Directory flushes wait for the whole file system's journal, which other programs also fill:
    // the median of several runs is the figure to compare, and the CPU time shows no copy.
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
