// The preview's cost on the UI thread: decoding one LightData frame of 1,000 colours, and a
// preview stream of 1,000 lights at the stand-in's 60 frames per second, measured as the UI
// thread's CPU time per second of stream (the reported time; target under 5 % of one core, 50 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <memory>
#include <optional>

#include "app_bench_main.h"
#include "bridge/api/effect.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/fixture_preview.h"
#include "bridge/lumen_lib.h"

namespace {

using glowmere::engine::LightData;
using glowmere::engine::WireList;
using glowmere::engine::WireValue;

// [[[r, g, b] x count]]: a frame's reply payload as the UI thread receives it.
WireValue framePayload(int count) {
  WireList colors;
  colors.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    colors.push_back(
        WireValue{WireList{WireValue{std::int64_t{i % 256}}, WireValue{std::int64_t{(i * 7) % 256}},
                           WireValue{std::int64_t{(i * 13) % 256}}}});
  }
  return WireValue{WireList{WireValue{std::move(colors)}}};
}

void BM_DecodeLightDataOfThousandColours(benchmark::State& state) {
  const WireValue payload = framePayload(1000);
  for (auto _ : state) {
    LightData frame = glowmere::engine::dco_decode_light_data(payload);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_DecodeLightDataOfThousandColours)->Unit(benchmark::kMicrosecond);

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::optional<T>& result) {
  result.emplace(co_await task);
}

QCoro::Task<void> runVoid(QCoro::Task<void> task, bool& done) {
  co_await task;
  done = true;
}

void spinUntil(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

template <typename T>
T await(QCoro::Task<T> task) {
  std::optional<T> result;
  runInto(std::move(task), result);
  spinUntil([&result] { return result.has_value(); });
  return std::move(*result);
}

void await(QCoro::Task<void> task) {
  bool done = false;
  runVoid(std::move(task), done);
  spinUntil([&done] { return done; });
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

QCoro::Task<void> initStandIn(glowmere::engine::LumenLib& lib) {
  co_await lib.init();
}

// Each iteration is one second of stream; its time is the UI thread's CPU time in that second.
void BM_PreviewStreamOfThousandLightsPerSecond(benchmark::State& state) {
  glowmere::engine::LumenLib& lib = glowmere::engine::LumenLib::instance();
  initStandIn(lib);
  using glowmere::engine::FixturePreview;
  std::shared_ptr<FixturePreview> preview = await(FixturePreview::create(1000));
  await(preview->setColorScheme(glowmere::engine::EffectColorScheme::create()));
  await(preview->runEffect(glowmere::engine::Effect::create()));

  // The consumer keeps only the newest frame, as the live preview control does.
  std::optional<LightData> newest;
  std::int64_t frames = 0;
  glowmere::engine::StreamSubscription subscription = preview->stream().listen(
      QStringLiteral("glowmere.bench.preview"),
      [&newest, &frames](LightData frame) {
        newest = std::move(frame);
        ++frames;
      },
      [](const std::exception_ptr&) { std::abort(); });

  for (auto _ : state) {
    const std::int64_t before = frames;
    const double cpu_before = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop second;
    QTimer::singleShot(1000, &second, &QEventLoop::quit);
    second.exec();
    state.SetIterationTime(threadCpuSeconds() - cpu_before);
    state.counters["frames_per_second"] =
        static_cast<double>(frames - before) * 1000.0 / static_cast<double>(wall.elapsed());
  }
  await(preview->remove());
  subscription.cancel();
  preview->dispose();
}
BENCHMARK(BM_PreviewStreamOfThousandLightsPerSecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A data folder of its own, so the run leaves the user's engine store alone.
  QTemporaryDir data;
  qputenv("LUMEN_DATA_DIR", data.path().toLocal8Bit());
  return runAppBenchmarks(argc, argv);
}
