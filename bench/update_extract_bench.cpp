// Safe extraction of one release archive into an empty stage, preflight included. Run by
// bench/update_extract_compare.sh, which builds the archive and times `unzip -q` on it in the same
// run; the archive's path comes from UPDATE_EXTRACT_BENCH_ARCHIVE.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

#include "update/io/safe_zip_extractor.h"
#include "update_bench_main.h"

namespace {

constexpr const char* kArchiveVariable = "UPDATE_EXTRACT_BENCH_ARCHIVE";

void UpdateExtractArchive(benchmark::State& state) {
  const char* archive = std::getenv(kArchiveVariable);
  if (archive == nullptr) {
    state.SkipWithError("UPDATE_EXTRACT_BENCH_ARCHIVE names no archive");
    return;
  }
  const QString archivePath = QFile::decodeName(archive);
  // The stage lies beside the archive, on its file system.
  const QString stage =
      QFileInfo(archivePath).dir().filePath(QStringLiteral("verna_lift_stage_bench.%1").arg(::getpid()));
  const glowmere::update::SafeZipExtractor extractor;
  for (auto _ : state) {
    if (const std::optional<QString> failure =
            runToEnd(extractor.extract(archivePath, stage, QStringLiteral("linux")))) {
      state.SkipWithError(failure->toUtf8().constData());
      break;
    }
    state.PauseTiming();
    QDir(stage).removeRecursively();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * QFileInfo(archivePath).size());
  QDir(stage).removeRecursively();
}

BENCHMARK(UpdateExtractArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return runUpdateBenchmarks(argc, argv);
}
