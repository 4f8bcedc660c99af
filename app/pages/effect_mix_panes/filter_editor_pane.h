#pragma once

#include <QHBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "bridge/api/transform.h"
#include "bridge/api/transform_api.h"
#include "editors/delayed_report.h"

// The floating editor of one layer filter: drop-downs of its target, binding, equaliser averaging
// and curve type (reported at once), and its curve, edited point by point for a custom curve or
// through the filter's handles otherwise (reported 500 ms after the last edit, and at once when
// the pane closes).
namespace glowmere {

class CurveEditor;
class FilterEditor;
template <typename T>
class AppDropDown;

class FilterEditorPane : public QWidget {
 public:
  using OnChanged = std::function<void(const engine::LayerTransform&)>;
  static constexpr std::chrono::milliseconds kReportDelay{500};
  static constexpr int kAveragingWidth = 100;
  // The binding drop-down's entries by binding tag: beat, downbeat and the four equaliser bands.
  static constexpr int kBindingChoices = 6;

  FilterEditorPane(engine::TransformApi& engine, engine::LayerTransform transform, OnChanged onChanged,
                   QWidget* parent = nullptr,
                   std::unique_ptr<DebounceTimer> timer = std::make_unique<QtDebounceTimer>());

  // The owner's transform; one that differs from the one given before replaces the edited one.
  void setTransform(const engine::LayerTransform& transform);
  const engine::LayerTransform& transform() const { return transform_; }
  DelayedReport<engine::LayerTransform>& report() { return report_; }

  AppDropDown<engine::Target>* targetDropDown() const { return target_; }
  AppDropDown<int>* bindingDropDown() const { return binding_; }
  // None unless the binding is an equaliser band.
  AppDropDown<engine::EqBindingOption>* averagingDropDown() const { return averaging_; }
  AppDropDown<engine::CurveType>* curveTypeDropDown() const { return curveType_; }
  // The editor shown: the point editor for a custom curve, the filter editor otherwise.
  CurveEditor* curveEditor() const { return curveEditor_; }
  FilterEditor* filterEditor() const { return filterEditor_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  engine::CurveType curveType() const;
  void change(engine::LayerTransform transform);
  void chooseCurveType(engine::CurveType type);
  void editCurve(const engine::Curve& curve);
  void editParameters(const engine::CurveParameters& parameters);
  void redraw();
  void redrawDropDowns();
  void rebuildEditor();

  engine::TransformApi& engine_;
  engine::LayerTransform given_;
  engine::LayerTransform transform_;
  OnChanged onChanged_;
  DelayedReport<engine::LayerTransform> report_;
  QHBoxLayout* row_ = nullptr;
  AppDropDown<engine::Target>* target_ = nullptr;
  AppDropDown<int>* binding_ = nullptr;
  AppDropDown<engine::EqBindingOption>* averaging_ = nullptr;
  AppDropDown<engine::CurveType>* curveType_ = nullptr;
  CurveEditor* curveEditor_ = nullptr;
  FilterEditor* filterEditor_ = nullptr;
  // What the shown editor was built for: its kind, the binding and the target.
  std::optional<engine::CurveType> editorType_;
  std::optional<engine::Binding> editorBinding_;
  std::optional<engine::Target> editorTarget_;
};

}  // namespace glowmere
