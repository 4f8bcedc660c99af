// The scene overview's cost on the UI thread: 16 live strips of 40 lights each (the fixture
// preview widget, shader painter included) fed by the stand-in's preview streams at its 60 frames
// per second, measured as the UI thread's CPU time per second of streaming (the reported time;
// target under 10 % of one core, 100 ms). The peer, in the same run, is the floor for the same
// job: the same 16 engine previews of 40 lights, each frame written into a QImage and blitted,
// scaled, by a plain raster widget. The strips paint through OpenGL, so the program runs on a
// display with GL (the tests' virtual display), not on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>
#include <memory>
#include <vector>

#include "app_bench_main.h"
#include "app_bench_support.h"
#include "bridge/api/effect.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/fixture_preview.h"
#include "bridge/lumen_lib.h"
#include "editors/light_painter.h"
#include "editors/preview_fixture.h"

namespace {

using glowmere::engine::FixturePreview;
using glowmere::engine::LightData;
using glowmere::engine::LumenLibApiImpl;

constexpr int kStrips = 16;
constexpr std::uint32_t kLights = 40;
// (40 + 1) lights of 20 each, and a little to spare.
constexpr int kStripWidth = 830;
constexpr int kStripHeight = 20;

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void waitUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 30000) {
      qFatal("the strips did not start within 30 s");
    }
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
 public:
  std::int64_t paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

void runEventLoopFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// After a second to settle (shaders compiled, streams steady), runs the event loop for one second
// per iteration and reports the UI thread's CPU time in it; the counters are over all iterations.
void measureSeconds(benchmark::State& state, const PaintCounter& counter) {
  runEventLoopFor(1000);
  const std::int64_t paintsBefore = counter.paints;
  double cpuTotal = 0;
  double wallTotal = 0;
  for (auto _ : state) {
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEventLoopFor(1000);
    const double cpu = threadCpuSeconds() - cpuBefore;
    state.SetIterationTime(cpu);
    cpuTotal += cpu;
    wallTotal += static_cast<double>(wall.elapsed()) / 1000.0;
  }
  state.counters["ui_core_share_percent"] = 100.0 * cpuTotal / wallTotal;
  state.counters["paints_per_strip_per_second"] =
      static_cast<double>(counter.paints - paintsBefore) / kStrips / wallTotal;
}

void BM_ScenePreviewOfSixteenStripsOfFortyLights(benchmark::State& state) {
  LumenLibApiImpl& api = standIn();
  const glowmere::engine::EffectColorScheme scheme = api.qxrootApiEffectColorEffectColorSchemeCreate();
  const glowmere::engine::Effect effect = api.qxrootApiEffectEffectCreate();
  auto window = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(window.get());
  std::vector<glowmere::PreviewFixture*> strips;
  for (int i = 0; i < kStrips; ++i) {
    strips.push_back(
        new glowmere::PreviewFixture(api, {.colorScheme = scheme, .effect = effect, .height = kStripHeight}));
    strips.back()->setFixedSize(kStripWidth, kStripHeight);
    column->addWidget(strips.back());
  }
  window->show();
  PaintCounter counter;
  waitUntil([&strips] {
    for (glowmere::PreviewFixture* strip : strips) {
      if (!strip->fixed() || strip->fixed()->lightCount() != kLights || strip->fixed()->image().isNull() ||
          !strip->fixed()->painter()) {
        return false;
      }
    }
    return true;
  });
  for (glowmere::PreviewFixture* strip : strips) strip->fixed()->painter()->installEventFilter(&counter);

  measureSeconds(state, counter);

  window.reset();
  waitUntil([] { return glowmere::PreviewFixtureFixed::sessionsAlive() == 0; });
}
BENCHMARK(BM_ScenePreviewOfSixteenStripsOfFortyLights)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The floor: a raster widget that blits the newest frame's image, scaled to its size.
class BlitStrip : public QWidget {
 public:
  BlitStrip() : image_(static_cast<int>(kLights), 1, QImage::Format_RGB32) { image_.fill(Qt::black); }

  void show(const LightData& frame) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(0));
    const std::size_t count = std::min<std::size_t>(frame.colors.size(), kLights);
    for (std::size_t i = 0; i < count; ++i) {
      line[i] = qRgb(frame.colors[i].r, frame.colors[i].g, frame.colors[i].b);
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(rect(), image_);
  }

 private:
  QImage image_;
};

void BM_PlainImageBlitOfTheSameFrames(benchmark::State& state) {
  standIn();
  const glowmere::engine::EffectColorScheme scheme = glowmere::engine::EffectColorScheme::create();
  const glowmere::engine::Effect effect = glowmere::engine::Effect::create();
  auto window = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(window.get());
  PaintCounter counter;
  std::vector<std::shared_ptr<FixturePreview>> previews;
  std::vector<glowmere::engine::StreamSubscription> subscriptions;
  std::int64_t frames = 0;
  for (int i = 0; i < kStrips; ++i) {
    auto* strip = new BlitStrip();
    strip->setFixedSize(kStripWidth, kStripHeight);
    strip->installEventFilter(&counter);
    column->addWidget(strip);
    std::shared_ptr<FixturePreview> preview = awaited(FixturePreview::create(kLights));
    awaitedVoid(preview->setColorScheme(scheme));
    awaitedVoid(preview->runEffect(effect));
    subscriptions.push_back(preview->stream().listen(
        QStringLiteral("glowmere.bench.blit"),
        [strip, &frames](LightData frame) {
          strip->show(frame);
          ++frames;
        },
        [](const std::exception_ptr&) { std::abort(); }));
    previews.push_back(std::move(preview));
  }
  window->show();
  waitUntil([&frames] { return frames >= kStrips; });

  measureSeconds(state, counter);

  for (glowmere::engine::StreamSubscription& subscription : subscriptions) subscription.cancel();
  for (const std::shared_ptr<FixturePreview>& preview : previews) {
    awaitedVoid(preview->remove());
    preview->dispose();
  }
}
BENCHMARK(BM_PlainImageBlitOfTheSameFrames)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A data folder of its own, so the run leaves the user's engine store alone.
  QTemporaryDir data;
  qputenv("LUMEN_DATA_DIR", data.path().toLocal8Bit());
  return runAppBenchmarks<QApplication>(argc, argv);
}
