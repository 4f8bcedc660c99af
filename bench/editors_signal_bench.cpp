// The editors' cost on the UI thread, under the virtual display:
// - 60 signal items per second with a 250 x 35 signal graph and a 500 x 300 filter background (an
//   equaliser binding) on screen: the reported time is the UI thread's CPU time per display frame
//   (target under 25 % of 16.7 ms, 4.2 ms);
// - one curve-editor drag move at 500 x 300: mapping, clamping, reporting and repainting 100
//   samples (target under 2 ms), with drawing the same 100 samples as a bare polyline into an
//   image as the reference.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <ctime>
#include <memory>

#include "bridge/port_table.h"
#include "bridge/reply_codec.h"
#include "editors/curve_editor.h"
#include "editors/filter_background.h"
#include "editors/signal_graph.h"
#include "editors/signal_history.h"

namespace {

using glowmere::engine::Curve;
using glowmere::engine::CurveParameters;
using glowmere::engine::CurveType;
using glowmere::engine::Interpolation;
using glowmere::engine::Key;
using glowmere::engine::Sample;
using glowmere::engine::SignalData;

// Reads the CPU clock of the calling thread, so time spent blocked in the event loop and work done
// by other threads do not count. Only the difference between two readings on the same thread has a
// meaning.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Wraps a ready vector in a task. The samples are taken by value, so they live in the coroutine's
// own frame, and as nothing is awaited the task is complete when the caller gets it.
QCoro::Task<std::vector<Sample>> sampled(std::vector<Sample> samples) {
  co_return samples;
}

// The engine operations the editors call, answered at once: items come only from the benchmark,
// a curve's samples are 100 points of a wave.
class BenchEngine final : public glowmere::engine::SignalDataApi, public glowmere::engine::TransformApi {
 public:
  // Nothing in this class sends into the stream; the benchmark hands its items straight to the
  // history's state.
  glowmere::engine::LumenStream<SignalData> qxrootApiSignalDataCreateSignalStream() override {
    return glowmere::engine::LumenStream<SignalData>(
        std::make_shared<glowmere::engine::StreamCore>(glowmere::engine::PortTable::instance()),
        {glowmere::engine::dco_decode_signal_data, glowmere::engine::decodeEngineError});
  }
  Curve qxrootApiTransformCurveFromParameters(const CurveParameters&) override { return Curve(); }
  // Not a coroutine itself: the samples are computed before the task exists, so `curve` has to
  // live only for the call. The two doubles are ignored.
  QCoro::Task<std::vector<Sample>> qxrootApiTransformCurveInterpolate(const Curve& curve, double, double,
                                                                      std::uint32_t count) override {
    std::vector<Sample> samples;
    // The second key's value scales the wave, so dragging that key changes each sample above zero.
    // With the value 0.5 the samples lie between 0 and 0.5.
    const double lift = curve.field0().size() > 1 ? curve.field0()[1].value : 0.5;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Runs from 0 to 1 with both ends included, in steps of 1/99 for a count of 100; the
      // division needs a count of at least 2.
      const double t = i / static_cast<double>(count - 1);
      samples.push_back({t, lift * (0.5 + 0.5 * std::sin(t * 12))});
    }
    return sampled(std::move(samples));
  }
  CurveType qxrootApiTransformCurveParametersCurveType(const CurveParameters&) override {
    return CurveType::custom;
  }
  CurveParameters qxrootApiTransformCurveParametersFromType(CurveType) override {
    return CurveParameters::custom();
  }
  QCoro::Task<glowmere::engine::LayerTransform> qxrootApiTransformLayerTransformCreate(
      const CurveParameters&) override {
    // Thrown from the call itself, not stored in a task, because this body is no coroutine.
    throw std::logic_error("not used by the editors");
  }
};

// The level swings between 0 and 100 with a period of about 31 items, so successive items differ.
// Item 0 has the level 50, hence {50, 40, 30, 20}, and carries a beat, as does every 30th after
// it.
SignalData item(int index) {
  SignalData data;
  const double level = 50 + 50 * std::sin(index * 0.2);
  data.instant = {level, level * 0.8, level * 0.6, level * 0.4};
  data.average1 = data.instant;
  data.normaliser = {100, 100, 100, 100};
  if (index % 30 == 0) data.beats = {1};
  return data;
}

void BM_SignalItemsAtSixtyPerSecond(benchmark::State& state) {
  BenchEngine engine;
  auto* body = new QWidget;
  glowmere::SignalHistory holder(body, engine);
  auto* layout = new QVBoxLayout(body);
  auto* graph = new glowmere::SignalGraph({0, 0, 10, 10}, body);
  graph->setFixedSize(250, 35);
  auto* background = new glowmere::FilterBackground(
      &holder.state(), glowmere::engine::Binding::eqLow(glowmere::engine::EqBindingOption::average1), body);
  background->setFixedSize(500, 300);
  layout->addWidget(graph);
  layout->addWidget(background);
  holder.show();
  constexpr int kFrames = 120;
  int sent = 0;
  int painted = 0;
  // Counts the notifier's change signals, not paint events; images_per_item is derived from this.
  QObject::connect(&holder.state().notifier(), &glowmere::RepaintNotifier::changed,
                   [&painted] { ++painted; });
  for (auto _ : state) {
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    // Integer division gives 16 ms, so 120 items take about 1.92 s.
    feed.setInterval(1000 / 60);
    int fed = 0;
    QObject::connect(&feed, &QTimer::timeout, [&] {
      // `sent` runs on across the iterations, so the wave continues where the last one left it,
      // while `fed` starts again at zero.
      holder.state().applyItem(item(sent++));
      ++fed;
    });
    const int paintedBefore = painted;
    const double cpuStart = threadCpuSeconds();
    feed.start();
    QElapsedTimer wall;
    wall.start();
    while (fed < kFrames) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    feed.stop();
    const double cpu = threadCpuSeconds() - cpuStart;
    // CPU seconds per frame: 0.24 s over 120 frames would be reported as 2 ms, a share of 0.12.
    // The counters are overwritten in each iteration, so the last one's values remain.
    state.SetIterationTime(cpu / kFrames);
    state.counters["images_per_item"] = static_cast<double>(painted - paintedBefore) / kFrames;
    state.counters["share_of_16.7ms"] = cpu / kFrames / (1.0 / 60);
    state.counters["wall_s"] = static_cast<double>(wall.elapsed()) / 1000;
  }
}
BENCHMARK(BM_SignalItemsAtSixtyPerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Delivers the event synchronously: the widget's handler has run when this returns. For a move,
// `button` is none and `buttons` holds what is still pressed.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void BM_CurveEditorDragMove(benchmark::State& state) {
  BenchEngine engine;
  auto* body = new QWidget;
  glowmere::SignalHistory holder(body, engine);
  int reports = 0;
  auto* editor = new glowmere::CurveEditor(
      engine,
      Curve({Key{0, 0, Interpolation::linear()}, Key{0.5, 0.5, Interpolation::bezier(0.5)},
             Key{1, 1, Interpolation::linear()}}),
      [&reports](Curve) { ++reports; }, {}, body);
  editor->setFixedSize(500, 300);
  holder.resize(520, 320);
  holder.show();
  while (!holder.windowHandle() || !holder.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Handles what is still queued after the exposure, so it does not fall into the timed loop.
  QApplication::processEvents();
  // The inner key sits at (46 + 0.5 * 434, 20 + 0.5 * 239).
  const QPointF key(263, 139.5);
  // Hover, press and a first small move come before the timing, so the loop measures only moves of
  // a drag under way.
  sendMouse(editor, QEvent::MouseMove, key, Qt::NoButton, Qt::NoButton);
  sendMouse(editor, QEvent::MouseButtonPress, key, Qt::LeftButton, Qt::LeftButton);
  sendMouse(editor, QEvent::MouseMove, key + QPointF(0, 3), Qt::NoButton, Qt::LeftButton);
  auto* view = editor->findChild<glowmere::CurveView*>();
  // The repaint: what the curve view paints for the new curve, onto a canvas of its size.
  QImage canvas(500, 300, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    // Moves up to 40 pixels above or below the key at a constant x, about 0.17 of the 239 pixel
    // value range. The first step is 11.8 pixels.
    const QPointF to = key + QPointF(0, 40 * std::sin(++step * 0.3));
    sendMouse(editor, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    // Without clearing, each curve would be blended over the earlier ones. The fill is part of the
    // measured time.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // Painted directly because no event loop runs here to handle posted repaints. The painter is
    // fetched anew each time, after the move has been handled.
    view->painter()->paint(painter, QSizeF(500, 300));
  }
  sendMouse(editor, QEvent::MouseButtonRelease, key, Qt::LeftButton, Qt::NoButton);
  // Covers the whole run, so reports caused by the untimed events are included.
  state.counters["reports"] = reports;
}
BENCHMARK(BM_CurveEditorDragMove)->Unit(benchmark::kMillisecond);

// The reference: the same 100 samples as a bare antialiased polyline into a 500 x 300 image.
void BM_ReferencePolylineOfHundredSamples(benchmark::State& state) {
  QImage image(500, 300, QImage::Format_ARGB32_Premultiplied);
  std::vector<QPointF> points;
  // Built outside the timed loop; x runs from 46 to about 475.7 and y stays within 60 of 139.
  for (int i = 0; i < 100; ++i) points.emplace_back(46 + i * 4.34, 139 + 60 * std::sin(i * 0.12));
  for (auto _ : state) {
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
  }
}
BENCHMARK(BM_ReferencePolylineOfHundredSamples)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Comes first because widgets need it and because it takes Qt's own options out of the arguments
  // before the benchmark library parses them. The benchmarks then run on this same thread, the one
  // whose CPU time is read.
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
