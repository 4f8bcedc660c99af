#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "bridge/api/transform.h"
#include "bridge/api/transform_api.h"
#include "pages/effect_mix_panes/filter_editor_pane.h"

// The entry of one layer filter: its target's icon and a mini curve; a tap opens the filter's own
// pane (not through the editor's pane controller, so several filter panes may be open).
namespace glowmere {

class AppIcon;
class MiniCurve;
class ToolPanelBuilder;

class FilterPanel : public QWidget {
 public:
  using OnChanged = std::function<void(const engine::LayerTransform&)>;
  static constexpr int kPaneWidth = 500;
  static constexpr int kPaneHeight = 300;

  FilterPanel(engine::TransformApi& engine, engine::LayerTransform transform, int position,
              QPointer<QWidget> bounds, OnChanged onChanged, QWidget* parent = nullptr);

  // The owner's transform, shown in the entry and an open pane.
  void setTransform(const engine::LayerTransform& transform);

  ToolPanelBuilder* builder() const { return builder_; }
  MiniCurve* miniCurve() const { return curve_; }
  // The pane's editor while the pane exists.
  FilterEditorPane* pane() const { return pane_; }

 private:
  void showInEntry(const engine::LayerTransform& transform);

  engine::TransformApi& engine_;
  engine::LayerTransform transform_;
  OnChanged onChanged_;
  ToolPanelBuilder* builder_ = nullptr;
  MiniCurve* curve_ = nullptr;
  AppIcon* icon_ = nullptr;
  QPointer<FilterEditorPane> pane_;
};

}  // namespace glowmere
