#pragma once

#include <QStringList>

#include <functional>
#include <optional>

#include "editors/curve_sampler.h"
#include "editors/plot_editor.h"

namespace glowmere {

// Edits a custom curve key by key: hover finds a key or a place on the curve, a click selects a
// key or adds one there, a drag moves a key within its neighbours, Delete or Backspace removes the
// selected inner key. Every change is sampled by the engine and reported as a copy of the curve.
class CurveEditor : public PlotEditor {
  Q_OBJECT

 public:
  struct Options {
    std::optional<QString> xAxisLabel = std::nullopt;
    std::optional<QString> yAxisLabel = std::nullopt;
    std::optional<QStringList> xAxisTickLabels = std::nullopt;
    // The two end keys move together (each keeps its own t).
    bool lockFirstAndLastKeys = false;
    PlotPadding padding = {};
    engine::Binding binding = engine::Binding::beat();
  };

  // Throws std::logic_error when there is no SignalHistory at or above `parent`.
  CurveEditor(engine::TransformApi& engine, engine::Curve curve, std::function<void(engine::Curve)> onChanged,
              Options options, QWidget* parent);

  // The owner's curve: taken over (and sampled) when it differs by value from the one given
  // before; the hovered, selected and dragged keys stay as they were.
  void setCurve(const engine::Curve& curve);

  const engine::Curve& curve() const { return curve_; }
  const std::vector<engine::Sample>& samples() const { return sampler_->samples(); }
  std::optional<std::size_t> hoveredAnchor() const { return hovered_; }
  std::optional<std::size_t> selectedAnchor() const { return selected_; }
  std::optional<engine::Sample> newAnchor() const { return newAnchor_; }

 protected:
  void hover(QPointF plot) override;
  void tap() override;
  void dragStart() override;
  void dragMove(QPointF plot) override;
  void dragEnd() override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void insertKey();
  void report();
  void refresh();

  std::function<void(engine::Curve)> onChanged_;
  Options options_;
  engine::Curve given_;
  engine::Curve curve_;
  CurveSampler* sampler_;
  std::optional<std::size_t> hovered_;
  std::optional<std::size_t> selected_;
  std::optional<engine::Sample> newAnchor_;
  std::optional<std::size_t> dragged_;
  bool shownBefore_ = false;
};

// Key i of `keys` moved to `key`, kept inside the unit square and between its neighbours; the
// first key stays at t = 0 and the last at t = 1.
engine::Key clampKey(const std::vector<engine::Key>& keys, std::size_t index, engine::Key key);

}  // namespace glowmere
