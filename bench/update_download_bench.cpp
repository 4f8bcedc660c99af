// One download through the HTTP transport, digest included, while a 16 ms timer runs on the UI
// thread. Reports the wall time and, as ui_timer_max_gap_ms, the longest wait between two ticks: how
// long the UI thread was held. The same timer with nothing else to do, for one second, gives the
// machine's own floor. Then the update client's download and verification of an artifact: the
// transport hashes while it writes, and the artifact verifier checks the length and that digest; its
// counter verification_reads says how often the verifier read the file again (0 in one pass). Run by
// bench/update_download_compare.sh, which serves the file from the scripted test server and times
// curl, and curl followed by sha256sum, on it in the same run; the address, the file's length and
// SHA-256 come from UPDATE_DOWNLOAD_BENCH_URL, UPDATE_DOWNLOAD_BENCH_BYTES and
// UPDATE_DOWNLOAD_BENCH_SHA256, the folder to write into from UPDATE_DOWNLOAD_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "update/core/artifact_verifier.h"
#include "update/io/http_update_transport.h"
#include "update_bench_main.h"

namespace {

// Calls `work` with a 16 ms timer ticking on this thread; the longest time between two ticks.
template <typename Work>
qint64 longestTimerGap(Work work) {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(16);
  QElapsedTimer sinceTick;
  qint64 longest = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
  sinceTick.start();
  timer.start();
  work();
  return std::max(longest, sinceTick.elapsed());
}

void IdleUiTimer(benchmark::State& state) {
  qint64 longestGap = 0;
  for (auto _ : state) {
    longestGap = std::max(longestGap, longestTimerGap([] {
                            QEventLoop loop;
                            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
                            loop.exec();
                          }));
  }
  state.counters["ui_timer_max_gap_ms"] = static_cast<double>(longestGap);
}

// The file a download writes, in UPDATE_DOWNLOAD_BENCH_DIR: where the peer writes its copy, on the
// same file system.
QString destinationNamed(const QString& name) {
  const char* folder = std::getenv("UPDATE_DOWNLOAD_BENCH_DIR");
  return QDir(folder != nullptr ? QFile::decodeName(folder) : QDir::tempPath()).filePath(name);
}

// Times `download` once per iteration; the file it wrote is removed between iterations, untimed.
template <typename Download>
void timeDownloads(benchmark::State& state, const QString& destination, qint64 length, Download download) {
  for (auto _ : state) {
    const std::optional<QString> failure = download();
    if (failure) {
      state.SkipWithError(failure->toUtf8().constData());
      break;
    }
    state.PauseTiming();
    QFile::remove(destination);
    state.ResumeTiming();
  }
  QFile::remove(destination);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void UpdateDownloadWithUiTimer(benchmark::State& state) {
  const char* url = std::getenv("UPDATE_DOWNLOAD_BENCH_URL");
  const char* bytes = std::getenv("UPDATE_DOWNLOAD_BENCH_BYTES");
  if (url == nullptr || bytes == nullptr) {
    state.SkipWithError("UPDATE_DOWNLOAD_BENCH_URL and UPDATE_DOWNLOAD_BENCH_BYTES must be set");
    return;
  }
  const qint64 length = QByteArray(bytes).toLongLong();
  const QString destination = destinationNamed(QStringLiteral("transport.bin"));
  glowmere::update::HttpUpdateTransport transport;
  qint64 longestGap = 0;
  timeDownloads(state, destination, length, [&] {
    std::optional<QString> failure;
    longestGap = std::max(longestGap, longestTimerGap([&] {
                            failure = runToEnd([&]() -> QCoro::Task<void> {
                              co_await transport.downloadBounded(QUrl(QString::fromUtf8(url)), destination,
                                                                 length, {}, true);
                            }());
                          }));
    return failure;
  });
  state.counters["ui_timer_max_gap_ms"] = static_cast<double>(longestGap);
}

void UpdateDownloadAndVerify(benchmark::State& state) {
  const char* url = std::getenv("UPDATE_DOWNLOAD_BENCH_URL");
  const char* bytes = std::getenv("UPDATE_DOWNLOAD_BENCH_BYTES");
  const char* sha256 = std::getenv("UPDATE_DOWNLOAD_BENCH_SHA256");
  if (url == nullptr || bytes == nullptr || sha256 == nullptr) {
    state.SkipWithError(
        "UPDATE_DOWNLOAD_BENCH_URL, UPDATE_DOWNLOAD_BENCH_BYTES and UPDATE_DOWNLOAD_BENCH_SHA256 must be "
        "set");
    return;
  }
  const glowmere::update::ReleaseArtifact artifact{QStringLiteral("zip"), QUrl(QString::fromUtf8(url)),
                                                   QString::fromLatin1(sha256),
                                                   QByteArray(bytes).toLongLong()};
  const QString destination = destinationNamed(QStringLiteral(".verna_lift_artifact.zip"));
  glowmere::update::HttpUpdateTransport transport;
  // Only the file check is used, which needs no signature verifier.
  int verificationReads = 0;
  const glowmere::update::ArtifactVerifier verifier(
      glowmere::update::ArtifactVerificationPolicy{}, [&verificationReads](int fd, QString path) {
        ++verificationReads;
        return glowmere::update::digestFileOnWorker(fd, std::move(path));
      });
  timeDownloads(state, destination, artifact.length, [&] {
    return runToEnd([&]() -> QCoro::Task<void> {
      const auto digest =
          co_await transport.downloadBounded(artifact.url, destination, artifact.length, {}, true);
      co_await verifier.verifyArtifactFile(artifact, destination, digest);
    }());
  });
  state.counters["verification_reads"] = verificationReads;
}

double largest(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

BENCHMARK(IdleUiTimer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->ComputeStatistics("max", largest);
BENCHMARK(UpdateDownloadWithUiTimer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->ComputeStatistics("max", largest);

BENCHMARK(UpdateDownloadAndVerify)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->ComputeStatistics("max", largest);

}  // namespace

int main(int argc, char** argv) {
  return runUpdateBenchmarks(argc, argv);
}
