#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/effect.h"
#include "bridge/api/effect_mix.h"
#include "pages/effect_mix_panes/effect_mix_engine.h"

// The editor of one layer of an effect mix: its blend, its effect (an embedded copy of a Library
// effect), the values of the effect's parameters and its filters. Every change goes to the owner;
// nothing is stored here.
namespace glowmere {

class EffectParameterEditor;
class FilterPanel;
class ToolPanelController;
template <typename T>
class AppDropDown;

class LayerEditor : public QWidget {
 public:
  using OnChanged = std::function<void(const engine::Layer&)>;

  LayerEditor(EffectMixEngine engine, engine::EffectColorScheme scheme, engine::Layer layer,
              ToolPanelController* controller, QPointer<QWidget> bounds, OnChanged onChanged,
              QWidget* parent = nullptr);

  // The owner's layer; one that differs from the one given before replaces the edited one.
  void setLayer(const engine::Layer& layer);
  // Another colour scheme, shown by the parameter editors in place.
  void setScheme(const engine::EffectColorScheme& scheme);
  const engine::Layer& layer() const { return layer_; }

  const std::vector<engine::EffectItem>& effects() const { return effects_; }
  AppDropDown<engine::Blend>* blendDropDown() const { return blend_; }
  // None while the Library's effects are unknown or none.
  AppDropDown<QString>* effectDropDown() const { return effect_; }
  const std::vector<EffectParameterEditor*>& parameterEditors() const { return parameters_; }
  const std::vector<FilterPanel*>& filterPanels() const { return filters_; }
  QWidget* addFilterButton() const { return addFilter_; }
  QWidget* removeFilterButton(std::size_t position) const { return removeFilters_.at(position); }

 private:
  QCoro::Task<> loadEffects();
  QCoro::Task<> changeEffect(QString id);
  QCoro::Task<> addFilter();
  void changeParameter(std::size_t position, const engine::EffectParameter& parameter);
  void changeTransforms(std::vector<engine::LayerTransform> transforms);
  void change(engine::Layer layer);
  void redraw();
  void redrawEffectChooser();
  void redrawParameters();
  void redrawFilters();

  EffectMixEngine engine_;
  engine::EffectColorScheme scheme_;
  engine::Layer given_;
  engine::Layer layer_;
  ToolPanelController* controller_;
  QPointer<QWidget> bounds_;
  OnChanged onChanged_;
  std::vector<engine::EffectItem> effects_;
  // Counts effect choices: a reply to an older one is dropped.
  std::uint64_t effectChoice_ = 0;

  AppDropDown<engine::Blend>* blend_ = nullptr;
  QWidget* effectChooser_ = nullptr;
  AppDropDown<QString>* effect_ = nullptr;
  QWidget* parameterColumn_ = nullptr;
  std::vector<EffectParameterEditor*> parameters_;
  QWidget* filterColumn_ = nullptr;
  QWidget* addFilter_ = nullptr;
  std::vector<FilterPanel*> filters_;
  std::vector<QWidget*> removeFilters_;
};

}  // namespace glowmere
