#pragma once

#include <QStringList>

#include <functional>
#include <optional>

#include "editors/curve_sampler.h"
#include "editors/plot_editor.h"

namespace glowmere {

// Edits the parameters of a low-pass, high-pass or band-pass curve by its handles: points that set
// a frequency (across) and a width (up), and two bars that set the minimum and the maximum. Each
// change asks the engine for the new curve, samples it and reports the parameters. The handles
// follow the parameters the owner gives back.
class FilterEditor : public PlotEditor {
  Q_OBJECT

 public:
  struct Options {
    std::optional<QString> xAxisLabel = std::nullopt;
    std::optional<QString> yAxisLabel = std::nullopt;
    std::optional<QStringList> xAxisTickLabels = std::nullopt;
    PlotPadding padding = {};
    engine::Binding binding = engine::Binding::beat();
  };

  // Throws std::logic_error when there is no SignalHistory at or above `parent`.
  FilterEditor(engine::TransformApi& engine, engine::CurveParameters parameters,
               std::function<void(engine::CurveParameters)> onChanged, Options options, QWidget* parent);

  // The owner's parameters: the handles move to them; the edited parameters and the curve are
  // replaced (and sampled) only when they differ by value from the edited ones.
  void setParameters(const engine::CurveParameters& parameters);

  const engine::CurveParameters& parameters() const { return parameters_; }
  const engine::Curve& curve() const { return curve_; }
  const std::vector<engine::Sample>& samples() const { return sampler_->samples(); }
  std::optional<std::size_t> hoveredPoint() const { return hoveredPoint_; }
  std::optional<std::size_t> hoveredBar() const { return hoveredBar_; }

 protected:
  void hover(QPointF plot) override;
  void dragStart() override;
  void dragMove(QPointF plot) override;
  void dragEnd() override;

 private:
  std::vector<QPointF> points() const;
  std::vector<double> bars() const;
  void updateParameters(engine::CurveParameters parameters);
  void refresh();

  engine::TransformApi& engine_;
  std::function<void(engine::CurveParameters)> onChanged_;
  Options options_;
  engine::CurveParameters given_;
  engine::CurveParameters parameters_;
  engine::Curve curve_;
  CurveSampler* sampler_;
  std::optional<std::size_t> hoveredPoint_;
  std::optional<std::size_t> hoveredBar_;
  std::optional<std::size_t> draggedPoint_;
  std::optional<std::size_t> draggedBar_;
};

// The parameters with handle point `index` moved to (t, value); unchanged for custom parameters
// and for a point the curve type does not have.
engine::CurveParameters withPoint(const engine::CurveParameters& parameters, std::size_t index,
                                  QPointF point);
// The parameters with bar `index` (0 the minimum, 1 the maximum) moved to `value`, never past the
// other bar; unchanged for custom parameters and any other index.
engine::CurveParameters withBar(const engine::CurveParameters& parameters, std::size_t index, double value);

}  // namespace glowmere
