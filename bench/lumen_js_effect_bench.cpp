// The stand-in's preview of a 1,000-light JavaScript effect at 60 frames per second, beside the
// same effect as a plain C++ loop paced the same way (the node peer runs in
// lumen_js_effect_compare.sh). Each iteration is one second of frames; its reported time is the
// processor time the engine side spent in it (target: under 250 ms, 25 % of one core), with the
// frame period's median (target: 16 ms, +/- 2 ms) and spread as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/fixture_preview.h"
#include "engine/periodic_producer.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLights = 1000;
constexpr auto kFrame = 16ms;

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string effectSource() {
  std::ifstream file(LUMEN_BENCH_EFFECT);
  if (!file) {
    throw std::runtime_error("cannot read " + std::string(LUMEN_BENCH_EFFECT));
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const std::vector<lumen::EffectParameter>& waveParameters() {
  static const std::vector<lumen::EffectParameter> parameters = {
      lumen::ColorParameter{"color", lumen::RgbColor{255, 96, 0}},
      lumen::FloatParameter{"speed", 0.5F, 0.0F, 4.0F}};
  return parameters;
}

// The times frames arrive at, from the producing thread.
class FrameClock {
 public:
  void tick() {
    std::lock_guard lock(mutex_);
    arrivals_.push_back(std::chrono::steady_clock::now());
  }
  std::vector<std::chrono::steady_clock::time_point> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(arrivals_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
};

double percentile(std::vector<double> values, double share) {
  if (values.empty()) {
    return 0.0;
  }
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// Runs one second per iteration while the producer renders, and reports its figures.
void measureSeconds(benchmark::State& state, FrameClock& clock) {
  std::vector<double> periods;
  double frames = 0;
  for (auto _ : state) {
    clock.take();
    const double cpu_before = processCpuSeconds();
    std::this_thread::sleep_for(1s);
    state.SetIterationTime(processCpuSeconds() - cpu_before);
    const auto arrivals = clock.take();
    frames += static_cast<double>(arrivals.size());
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      periods.push_back(std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
    }
  }
  const double median = percentile(periods, 0.5);
  std::vector<double> deviations;
  for (double period : periods) {
    deviations.push_back(std::fabs(period - median));
  }
  state.counters["frames_per_second"] = frames / static_cast<double>(state.iterations());
  state.counters["period_median_ms"] = median;
  state.counters["period_deviation_median_ms"] = percentile(deviations, 0.5);
  state.counters["period_p99_ms"] = percentile(periods, 0.99);
}

void BM_JavaScriptEffectOfThousandLightsInThePreview(benchmark::State& state) {
  std::int64_t failures = 0;
  lumen::FixturePreviewObject* preview = lumen::FixturePreviewObject::create(
      kLights, lumen::FixturePreviewObject::Settings{kFrame, 500ms, lumen::ScriptLimits{},
                                                     [&failures](const lumen::EffectError&) { ++failures; }});
  const std::optional<lumen::EffectError> refused = preview->runEffect(lumen::Effect{
      "wave", std::nullopt, "Wave", lumen::EffectRuntime::javascript, effectSource(), waveParameters()});
  if (refused) {
    state.SkipWithError(("the effect did not start: " + refused->message).c_str());
    preview->release();
    return;
  }
  FrameClock clock;
  preview->stream(
      [&clock](const std::vector<lumen::RgbColor>& colors) {
        benchmark::DoNotOptimize(colors.data());
        clock.tick();
        return true;
      },
      [] {});
  measureSeconds(state, clock);
  preview->deleteObject();
  preview->release();
  state.counters["failed_frames"] = static_cast<double>(failures);
}
BENCHMARK(BM_JavaScriptEffectOfThousandLightsInThePreview)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The same wave written in C++, rendered and paced as the preview does.
void BM_PlainCppLoopOfTheSameEffect(benchmark::State& state) {
  FrameClock clock;
  std::vector<lumen::RgbColor> colors(kLights);
  std::uint64_t frame = 0;
  lumen::PeriodicProducer producer(kFrame, [&] {
    const double time = std::chrono::duration<double>(kFrame * static_cast<std::int64_t>(frame++)).count();
    const double beat = std::exp(-5.0 * std::fmod(time, 0.5) / 0.5);
    for (std::uint32_t light = 0; light < kLights; ++light) {
      const double position = light / static_cast<double>(kLights);
      const double wave = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (position - time * 0.5));
      const double level = wave * (0.6 + 0.4 * beat);
      colors[light] = lumen::RgbColor{static_cast<std::uint8_t>(std::lround(255 * level)),
                                      static_cast<std::uint8_t>(std::lround(96 * level)), 0};
    }
    benchmark::DoNotOptimize(colors.data());
    clock.tick();
    return true;
  });
  measureSeconds(state, clock);
  producer.stop();
}
BENCHMARK(BM_PlainCppLoopOfTheSameEffect)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
