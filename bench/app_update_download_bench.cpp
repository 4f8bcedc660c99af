// One download through the HTTP transport, digest included, while a 16 ms timer runs on the UI
// thread. Reports the wall time and, as ui_timer_max_gap_ms, the longest wait between two ticks: how
// long the UI thread was held. The same timer with nothing else to do, for one second, gives the
// machine's own floor. Run by bench/update_download_compare.sh, which serves the file from the
// scripted test server and times curl on it in the same run; the address and the file's length come
// from UPDATE_DOWNLOAD_BENCH_URL and UPDATE_DOWNLOAD_BENCH_BYTES.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>

#include "app_update_bench_main.h"
#include "src/io/http_update_transport.h"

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
  QTemporaryDir folder;
  const QString destination = folder.filePath(QStringLiteral("artifact.bin"));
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
  state.counters["ui_timer_max_gap_ms"] = static_cast<double>(longestGap);
}

BENCHMARK(IdleUiTimer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(UpdateDownloadWithUiTimer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return runUpdateBenchmarks(argc, argv);
}
