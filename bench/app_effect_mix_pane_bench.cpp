// One slider step of an effect parameter through the whole effect-mix editing chain, on the UI
// thread under the virtual display: the parameter editor reports, the layer editor and the
// effect-mix pane build the new layer and mix, the owner takes the mix and hands it back as a
// re-render does, and the window repaints. The mix has 8 layers of 3 filters each, every row open.
// Target: under half a 60 Hz frame (8.35 ms). The peer, in the same run, is Qt's own item view
// doing the same job: a QTreeWidget of 8 layer rows with a slider each and 3 filter rows under
// each, where a slider step updates the row's text and the owner's copy of the values and the
// window repaints.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>
#include <vector>

#include "app_bench_main.h"
#include "app_bench_support.h"
#include "bridge/lumen_lib.h"
#include "kit/widgets/app_slider.h"
#include "kit/widgets/tool_panel_controller.h"
#include "pages/effect_mix_panes/effect_mix_pane.h"
#include "pages/effect_mix_panes/layer_editor.h"
#include "pages/effect_mix_panes/layer_tile.h"

namespace {

using glowmere::engine::EffectMix;
using glowmere::engine::LumenLibApiImpl;

constexpr int kLayers = 8;
constexpr int kFiltersPerLayer = 3;

// 8 layers, each running an effect with one real parameter and holding 3 custom filters.
EffectMix benchMix(LumenLibApiImpl& api) {
  std::vector<glowmere::engine::Layer> layers;
  for (int position = 0; position < kLayers; ++position) {
    glowmere::engine::Layer layer = awaited(api.qxrootApiEffectMixLayerCreate());
    std::vector<glowmere::engine::LayerTransform> filters;
    for (int filter = 0; filter < kFiltersPerLayer; ++filter) {
      filters.push_back(
          awaited(api.qxrootApiTransformLayerTransformCreate(glowmere::engine::CurveParameters::custom())));
    }
    const glowmere::engine::Effect effect = api.qxrootApiEffectEffectCreate().copyWith(
        {.parameters = std::vector{glowmere::engine::EffectParameter::float_("Speed", 0.5, 0, 1)}});
    layers.push_back(layer.copyWith({.name = QStringLiteral("Layer ") + QString::number(position + 1),
                                     .effect = std::optional(effect),
                                     .transforms = std::move(filters)}));
  }
  return api.qxrootApiEffectMixEffectMixCreate().copyWith({.layers = std::move(layers)});
}

// Moves the slider one step up or down per iteration and, with the argument 1, repaints the
// window at once; with 0 the step stops at the widgets' update.
void sliderSteps(benchmark::State& state, QWidget& window, QSlider* slider) {
  const bool repaint = state.range(0) != 0;
  int step = 0;
  for (auto _ : state) {
    slider->setValue(slider->maximum() / 2 + (++step % 2 == 0 ? 1 : -1));
    if (repaint) window.repaint();
  }
}

void BM_EffectMixPaneSliderStep(benchmark::State& state) {
  LumenLibApiImpl& api = standIn();
  QWidget window;
  window.resize(420, 900);
  new QVBoxLayout(&window);
  glowmere::ToolPanelController controller;
  EffectMix owned = benchMix(api);
  long reports = 0;
  glowmere::EffectMixPane* pane = nullptr;
  pane = new glowmere::EffectMixPane({.effects = api, .colors = api, .transforms = api, .mixes = api},
                                     {.scheme = api.qxrootApiEffectColorEffectColorSchemeCreate(),
                                      .mix = owned,
                                      .onChanged =
                                          [&](const EffectMix& mix) {
                                            ++reports;
                                            owned = mix;
                                            pane->setEffectMix(owned);
                                          },
                                      .controller = &controller,
                                      .bounds = &window});
  window.layout()->addWidget(pane);
  waitExposed(window);
  for (glowmere::LayerTile* row : pane->rows()) row->setExpanded(true);
  QApplication::processEvents();
  auto* slider = pane->rows().front()->editor()->findChild<glowmere::AppSlider*>();
  if (!slider) {
    state.SkipWithError("the first layer shows no parameter slider");
    return;
  }
  sliderSteps(state, window, slider);
  state.counters["reports_per_step"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EffectMixPaneSliderStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PeerTreeWidgetSliderStep(benchmark::State& state) {
  QWidget window;
  window.resize(420, 900);
  auto* tree = new QTreeWidget;
  tree->setColumnCount(2);
  std::vector<double> owned(kLayers, 0.5);
  long reports = 0;
  std::vector<QSlider*> sliders;
  for (int position = 0; position < kLayers; ++position) {
    auto* layer = new QTreeWidgetItem(tree, {QStringLiteral("Layer ") + QString::number(position + 1)});
    for (int filter = 0; filter < kFiltersPerLayer; ++filter) {
      new QTreeWidgetItem(layer, {QStringLiteral("Filter ") + QString::number(filter + 1)});
    }
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, glowmere::AppSlider::kSteps);
    slider->setValue(glowmere::AppSlider::kSteps / 2);
    QObject::connect(slider, &QSlider::valueChanged, [&owned, &reports, layer, position](int value) {
      const double real = static_cast<double>(value) / glowmere::AppSlider::kSteps;
      owned[static_cast<std::size_t>(position)] = real;
      layer->setText(1, QString::number(real, 'f', 2));
      ++reports;
    });
    tree->setItemWidget(layer, 1, slider);
    sliders.push_back(slider);
  }
  tree->expandAll();
  (new QVBoxLayout(&window))->addWidget(tree);
  waitExposed(window);
  sliderSteps(state, window, sliders.front());
  state.counters["reports_per_step"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PeerTreeWidgetSliderStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runAppBenchmarks<QApplication>(argc, argv);
}
