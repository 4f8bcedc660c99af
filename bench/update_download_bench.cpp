// One download through the HTTP transport, digest included, while a 16 ms timer runs on the UI
// thread. Reports the wall time and, as ui_timer_max_gap_ms, the longest wait between two ticks: how
// long the UI thread was held. The same timer with nothing else to do, for one second, gives the
// machine's own floor. Run by bench/update_download_compare.sh, which serves the file from the
// scripted test server and times curl on it in the same run; the address and the file's length come
// from UPDATE_DOWNLOAD_BENCH_URL and UPDATE_DOWNLOAD_BENCH_BYTES, the folder to write into from
// UPDATE_DOWNLOAD_BENCH_DIR.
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

#include "src/io/http_update_transport.h"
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

void UpdateDownloadWithUiTimer(benchmark::State& state) {
  const char* url = std::getenv("UPDATE_DOWNLOAD_BENCH_URL");
  const char* bytes = std::getenv("UPDATE_DOWNLOAD_BENCH_BYTES");
  if (url == nullptr || bytes == nullptr) {
    state.SkipWithError("UPDATE_DOWNLOAD_BENCH_URL and UPDATE_DOWNLOAD_BENCH_BYTES must be set");
    return;
  }
  const qint64 length = QByteArray(bytes).toLongLong();
  // The destination lies where the peer writes its copy, on the same file system.
  const char* folder = std::getenv("UPDATE_DOWNLOAD_BENCH_DIR");
  const QString destination = QDir(folder != nullptr ? QFile::decodeName(folder) : QDir::tempPath())
                                  .filePath(QStringLiteral("transport.bin"));
  glowmere::update::HttpUpdateTransport transport;
  qint64 longestGap = 0;
  for (auto _ : state) {
    std::optional<QString> failure;
    longestGap = std::max(longestGap, longestTimerGap([&] {
                            failure = runToEnd([&]() -> QCoro::Task<void> {
                              co_await transport.downloadBounded(QUrl(QString::fromUtf8(url)), destination,
                                                                 length, {}, true);
                            }());
                          }));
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
  state.counters["ui_timer_max_gap_ms"] = static_cast<double>(longestGap);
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

}  // namespace

int main(int argc, char** argv) {
  return runUpdateBenchmarks(argc, argv);
}
