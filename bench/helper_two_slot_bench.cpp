// 1,000 two-slot durable writes of a 4 KiB record beside 1,000 plain durable replacements of the same
// bytes (write, fsync, rename over the old file, fsync of the folder), in one run, and their ratio. The
// two-slot write adds a read of both slots before and after, an exact-user creation and its audit; the
// flushes dominate both, so the target is within 2x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "platform/path_walk_calls.h"
#include "platform/sid.h"
#include "recovery/portable_store/two_slot_durable_file.h"

namespace {

namespace fs = std::filesystem;
using hoistwarden::recovery::WindowsPortableValidPairDecision;

constexpr int kWrites = 1000;
constexpr std::size_t kRecordBytes = 4096;
// Root's SID is LocalSystem, which no exact-user object may name: as root the files go to "nobody".
constexpr std::uint32_t kNobody = 65534;

const std::string& Record() {
  static const std::string record = "v" + std::string(kRecordBytes - 1, 'r');
  return record;
}

fs::path MakeFolder(std::uint32_t uid) {
  std::string pattern = (fs::temp_directory_path() / "hoistwarden-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr || ::chown(pattern.c_str(), uid, static_cast<gid_t>(-1)) != 0) {
    std::perror("bench folder");
    std::exit(1);
  }
  return pattern;
}

void TwoSlotWrites(benchmark::State& state) {
  const std::uint32_t uid = ::geteuid() == 0 ? kNobody : ::geteuid();
  const fs::path path = MakeFolder(uid);
  hoistwarden::platform::OwnedHandle descriptor;
  if (hoistwarden::platform::OpenDirectoryWithoutLinks(path.string(), descriptor) != 0) {
    state.SkipWithError("the folder cannot be opened");
    return;
  }
  const hoistwarden::platform::FileHandle folder(std::move(descriptor));
  const hoistwarden::platform::Sid sid = hoistwarden::platform::SidOfUser(uid);
  const std::string sidText = *hoistwarden::platform::SidToText(sid);
  const hoistwarden::recovery::TwoSlotDurableFile file{
      .folder = folder,
      .primaryName = "record.json",
      .nextName = "record.next",
      .limit = 1048576,
      .userSid = sid,
      .userSidString = sidText,
      .validator = [](std::string_view) {},
      .pairDecision = [](std::string_view,
                         std::string_view) { return WindowsPortableValidPairDecision::forwardTransition; }};
  for (auto _ : state) {
    hoistwarden::recovery::WriteTwoSlotDurableFile(file, Record());
  }
  fs::remove_all(path);
}

void PlainDurableReplacements(benchmark::State& state) {
  const fs::path path = MakeFolder(::geteuid());
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (auto _ : state) {
    const int next = ::openat(folder, "record.next", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    const bool done = next >= 0 &&
                      ::write(next, Record().data(), Record().size()) == static_cast<ssize_t>(kRecordBytes) &&
                      ::fsync(next) == 0 && ::renameat(folder, "record.next", folder, "record.json") == 0 &&
                      ::fsync(folder) == 0;
    ::close(next);
    if (!done) {
      state.SkipWithError("a plain replacement failed");
      break;
    }
  }
  ::close(folder);
  fs::remove_all(path);
}

BENCHMARK(TwoSlotWrites)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainDurableReplacements)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);

// Prints the runs as usual and keeps each one's time per write for the ratio.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      perWrite[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perWrite;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto twoSlot = reporter.perWrite.find("TwoSlotWrites/iterations:1000");
  const auto plain = reporter.perWrite.find("PlainDurableReplacements/iterations:1000");
  if (twoSlot != reporter.perWrite.end() && plain != reporter.perWrite.end() && plain->second > 0) {
    std::printf("two-slot write / plain durable replacement: %.2fx (target: within 2x)\n",
                twoSlot->second / plain->second);
  }
  benchmark::Shutdown();
  return 0;
}
