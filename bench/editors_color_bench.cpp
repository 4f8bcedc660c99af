// The colour editors' cost on the UI thread, under the virtual display, each beside Qt's own colour
// dialog doing the same job in the same run:
// - setting up the modifications pane of a modified role reference (170 x 290) and drawing it:
//   about 50 synchronous colour resolutions through the engine stand-in (target under 25 % of
//   16.7 ms, 4.2 ms); the peer builds and draws a QColorDialog;
// - one drag step on the hue wheel of the colour pane (200 x 250): the new colour reported and the
//   pane repainted (target under 2 ms); the peer drags on QColorDialog's hue and saturation field.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QPixmap>
#include <QWindow>

#include <cmath>

#include "bridge/external_library.h"
#include "bridge/lumen_lib.h"
#include "editors/color_panel.h"
#include "editors/color_reference_panel.h"
#include "editors/hue_wheel.h"

namespace {

using glowmere::engine::ColorModifier;
using glowmere::engine::ColorReference;
using glowmere::engine::ColorRole;
using glowmere::engine::EffectColorApi;
using glowmere::engine::EffectColorScheme;
using glowmere::engine::RgbColor;

// Counts the colour resolutions the pane asks of the engine.
class CountingColors final : public EffectColorApi {
 public:
  explicit CountingColors(EffectColorApi& engine) : engine_(engine) {}
  QCoro::Task<glowmere::engine::EffectColor> qxrootApiEffectColorEffectColorFromRgb(
      std::uint8_t red, std::uint8_t green, std::uint8_t blue) override {
    return engine_.qxrootApiEffectColorEffectColorFromRgb(red, green, blue);
  }
  EffectColorScheme qxrootApiEffectColorEffectColorSchemeCreate() override {
    return engine_.qxrootApiEffectColorEffectColorSchemeCreate();
  }
  QCoro::Task<void> qxrootApiEffectColorEffectColorSchemeWrite(const EffectColorScheme& scheme) override {
    return engine_.qxrootApiEffectColorEffectColorSchemeWrite(scheme);
  }
  QCoro::Task<void> qxrootApiEffectColorEffectColorSchemeDelete(const EffectColorScheme& scheme) override {
    return engine_.qxrootApiEffectColorEffectColorSchemeDelete(scheme);
  }
  RgbColor qxrootApiEffectColorEffectColorSchemeGetColor(const EffectColorScheme& scheme,
                                                         const ColorReference& reference) override {
    ++calls;
    return engine_.qxrootApiEffectColorEffectColorSchemeGetColor(scheme, reference);
  }
  QCoro::Task<std::vector<EffectColorScheme>> qxrootApiEffectColorEffectColorSchemeReadAll() override {
    return engine_.qxrootApiEffectColorEffectColorSchemeReadAll();
  }

  long calls = 0;

 private:
  EffectColorApi& engine_;
};

QCoro::Task<void> initStandIn(glowmere::engine::LumenLib& lib) {
  co_await lib.init();
}

glowmere::engine::LumenLibApiImpl& standIn() {
  static glowmere::engine::LumenLib& lib = []() -> glowmere::engine::LumenLib& {
    glowmere::engine::LumenLib& instance = glowmere::engine::LumenLib::instance();
    initStandIn(instance);
    return instance;
  }();
  return lib.api();
}

void waitExposed(QWidget& widget) {
  widget.show();
  while (!widget.windowHandle() || !widget.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QApplication::processEvents();
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void BM_ModifiedReferencePaneSetUpAndDraw(benchmark::State& state) {
  CountingColors colors(standIn());
  const EffectColorScheme scheme = colors.qxrootApiEffectColorEffectColorSchemeCreate();
  const ColorReference reference(ColorRole::primary, ColorModifier{0.8, -0.2, 120});
  QPixmap canvas(170, 290);
  long panes = 0;
  for (auto _ : state) {
    glowmere::ColorReferencePanel pane(colors, scheme, reference, [](const ColorReference&) {});
    pane.resize(170, 290);
    pane.render(&canvas);
    ++panes;
  }
  state.counters["getColor_per_pane"] = static_cast<double>(colors.calls) / static_cast<double>(panes);
  // Seconds per pane over seconds per 60 Hz frame.
  state.counters["share_of_16.7ms"] = benchmark::Counter(
      static_cast<double>(panes) / 60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModifiedReferencePaneSetUpAndDraw)->Unit(benchmark::kMillisecond);

void BM_PeerColorDialogSetUpAndDraw(benchmark::State& state) {
  QPixmap canvas(522, 386);
  for (auto _ : state) {
    QColorDialog dialog(Qt::red);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.resize(522, 386);
    dialog.render(&canvas);
  }
}
BENCHMARK(BM_PeerColorDialogSetUpAndDraw)->Unit(benchmark::kMillisecond);

// Drags in a circle of the given radius around `centre`, one move per iteration, repainting the
// window at once after each.
void dragSteps(benchmark::State& state, QWidget& window, QWidget* target, QPointF centre, double radius) {
  sendMouse(target, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    const double angle = ++step * 0.1;
    sendMouse(target, QEvent::MouseMove, centre + radius * QPointF(std::cos(angle), std::sin(angle)),
              Qt::NoButton, Qt::LeftButton);
    window.repaint();
  }
  sendMouse(target, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
}

void BM_HueWheelDragStep(benchmark::State& state) {
  long reports = 0;
  glowmere::ColorPanel pane(Qt::red, [&reports](const QColor&) { ++reports; });
  pane.resize(200, 250);
  waitExposed(pane);
  glowmere::HueWheel* wheel = pane.wheel();
  dragSteps(state, pane, wheel, wheel->pointOf(0, 0), wheel->pointOf(0, 0.7).x() - wheel->pointOf(0, 0).x());
  state.counters["reports"] = static_cast<double>(reports);
}
BENCHMARK(BM_HueWheelDragStep)->Unit(benchmark::kMillisecond);

void BM_PeerColorDialogDragStep(benchmark::State& state) {
  QColorDialog dialog(Qt::red);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  waitExposed(dialog);
  QWidget* picker = nullptr;
  for (QWidget* child : dialog.findChildren<QWidget*>()) {
    if (QByteArray(child->metaObject()->className()).endsWith("QColorPicker")) picker = child;
  }
  if (!picker) {
    state.SkipWithError("the colour dialog has no hue and saturation field");
    return;
  }
  const QPointF centre(picker->width() / 2.0, picker->height() / 2.0);
  dragSteps(state, dialog, picker, centre, std::min(picker->width(), picker->height()) * 0.35);
}
BENCHMARK(BM_PeerColorDialogDragStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv(glowmere::engine::kLumenLibraryDirVariable, LUMEN_LIBRARY_DIR);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
