/*
 * Turns drags on a plot's handles into new curve parameters. Two sets are kept: given_, the
 * owner's, places the handles and decides what the pointer hits, while parameters_, the edited
 * one, determines the curve. hover picks a handle, dragStart holds on to it, and dragMove computes
 * new parameters with withPoint or withBar and passes them to updateParameters, which rebuilds the
 * curve, redraws, samples and reports. The handles move only when the owner answers through
 * setParameters.
 */
#include "editors/filter_editor.h"

#include <algorithm>
#include <cmath>

#include "bridge/overloaded.h"
#include "kit/theme/app_theme.h"

namespace glowmere {

namespace {

using engine::CurveParameters;

// A low-pass or high-pass edge: the two share their fields.
template <typename Edge>
CurveParameters edgeWith(const Edge&, double frequency, double width, double min, double max) {
  // Only the type of the first argument matters: it selects the factory at compile time, so the
  // unused one is not instantiated.
  if constexpr (std::is_same_v<Edge, engine::CurveParameters_LowPass>) {
    return CurveParameters::lowPass(frequency, width, min, max);
  } else {
    return CurveParameters::highPass(frequency, width, min, max);
  }
}

}  // namespace

CurveParameters withPoint(const CurveParameters& parameters, std::size_t index, QPointF point) {
  // The exact overloads for custom and band-pass win over the generic one, which is left with the
  // low-pass and high-pass edges.
  return std::visit(
      engine::Overloaded{
          [&](const engine::CurveParameters_Custom&) { return parameters; },
          [&](const engine::CurveParameters_BandPass& p) {
            if (index == 0)
              return CurveParameters::bandPass(point.x(), point.y(), p.frequencyB, p.widthB, p.min, p.max);
            if (index == 1)
              return CurveParameters::bandPass(p.frequencyA, p.widthA, point.x(), point.y(), p.min, p.max);
            return parameters;
          },
          [&](const auto& edge) { return edgeWith(edge, point.x(), point.y(), edge.min, edge.max); }},
      parameters.variant());
}

CurveParameters withBar(const CurveParameters& parameters, std::size_t index, double value) {
  // Turned away here, so below any index other than 0 can only mean the maximum.
  if (index > 1) return parameters;
  return std::visit(
      engine::Overloaded{
          [&](const engine::CurveParameters_Custom&) { return parameters; },
          [&](const engine::CurveParameters_BandPass& p) {
            // The moved bar stops at the other one. With min 0.2 and max 0.6, dragging the minimum
            // to 0.8 stores 0.6, and dragging the maximum to 0.1 stores 0.2.
            return index == 0 ? CurveParameters::bandPass(p.frequencyA, p.widthA, p.frequencyB, p.widthB,
                                                          std::min(value, p.max), p.max)
                              : CurveParameters::bandPass(p.frequencyA, p.widthA, p.frequencyB, p.widthB,
                                                          p.min, std::max(value, p.min));
          },
          [&](const auto& edge) {
            return index == 0
                       ? edgeWith(edge, edge.frequency, edge.width, std::min(value, edge.max), edge.max)
                       : edgeWith(edge, edge.frequency, edge.width, edge.min, std::max(value, edge.min));
          }},
      parameters.variant());
}

// The base class is initialised first, so the binding and padding are read from options before it
// is moved into options_.
FilterEditor::FilterEditor(engine::TransformApi& engine, CurveParameters parameters,
                           std::function<void(CurveParameters)> onChanged, Options options, QWidget* parent)
    : PlotEditor(options.binding, options.padding, parent),
      engine_(engine),
      onChanged_(std::move(onChanged)),
      options_(std::move(options)),
      given_(parameters),
      parameters_(parameters),
      curve_(engine.qxrootApiTransformCurveFromParameters(parameters)),
      sampler_(new CurveSampler(engine, QStringLiteral("glowmere.curves"), this)) {
  // Connected before the first sample request so that its result is not missed. The refresh in
  // between already shows the curve and handles with the samples at hand.
  connect(sampler_, &CurveSampler::samplesChanged, this, &FilterEditor::refresh);
  refresh();
  sampler_->sample(curve_);
}

void FilterEditor::setParameters(const CurveParameters& parameters) {
  // Replaced even when the values equal the edited ones: that is how the handles catch up after a
  // drag, without a new curve or sampling.
  given_ = parameters;
  if (!(parameters == parameters_)) {
    parameters_ = parameters;
    curve_ = engine_.qxrootApiTransformCurveFromParameters(parameters_);
    sampler_->sample(curve_);
  }
  refresh();
}

std::vector<QPointF> FilterEditor::points() const {
  switch (engine_.qxrootApiTransformCurveParametersCurveType(given_)) {
    case engine::CurveType::lowPass:
      return {QPointF(std::get<engine::CurveParameters_LowPass>(given_.variant()).frequency,
                      std::get<engine::CurveParameters_LowPass>(given_.variant()).width)};
    case engine::CurveType::highPass:
      return {QPointF(std::get<engine::CurveParameters_HighPass>(given_.variant()).frequency,
                      std::get<engine::CurveParameters_HighPass>(given_.variant()).width)};
    case engine::CurveType::bandPass: {
      const auto& band = std::get<engine::CurveParameters_BandPass>(given_.variant());
      // The order fixes the indices: 0 is the A point and 1 the B point, as withPoint expects.
      return {QPointF(band.frequencyA, band.widthA), QPointF(band.frequencyB, band.widthB)};
    }
    case engine::CurveType::custom:
      break;
  }
  return {};
}

std::vector<double> FilterEditor::bars() const {
  return std::visit(
      engine::Overloaded{[](const engine::CurveParameters_Custom&) { return std::vector<double>{}; },
                         [](const auto& p) {
                           // Minimum first, matching the indices of withBar.
                           return std::vector<double>{p.min, p.max};
                         }},
      given_.variant());
}

void FilterEditor::hover(QPointF plot) {
  hoveredPoint_.reset();
  const std::vector<QPointF> handles = points();
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // The distance is in plot units, not pixels: a handle at (0.5, 0.3) and a pointer at (0.53,
    // 0.34) are 0.05 apart. The first handle within the tolerance is taken, even if a later one is
    // nearer.
    if (std::hypot(handles[i].x() - plot.x(), handles[i].y() - plot.y()) < kHitTolerance) {
      // A point wins over a bar; the hovered bar stays as it was.
      hoveredPoint_ = i;
      refresh();
      return;
    }
  }
  hoveredBar_.reset();
  // Bars span the whole plot: only the value counts.
  const std::vector<double> levels = bars();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (std::abs(levels[i] - plot.y()) < kHitTolerance) {
      hoveredBar_ = i;
      break;
    }
  }
  refresh();
}

// The drag works on these copies, so a change of the hovered handle does not switch what is being
// dragged.
void FilterEditor::dragStart() {
  draggedPoint_ = hoveredPoint_;
  draggedBar_ = hoveredBar_;
}

void FilterEditor::dragMove(QPointF plot) {
  // A pointer outside the plot is held at its edge: (1.2, -0.1) becomes (1.0, 0.0). Each move
  // starts from the edited parameters, so successive moves add up even before the owner has
  // answered.
  const QPointF clamped(std::clamp(plot.x(), 0.0, 1.0), std::clamp(plot.y(), 0.0, 1.0));
  if (draggedPoint_) updateParameters(withPoint(parameters_, *draggedPoint_, clamped));
  if (draggedBar_) updateParameters(withBar(parameters_, *draggedBar_, clamped.y()));
}

// Nothing is reported here, since each move has already reported its result.
void FilterEditor::dragEnd() {
  draggedPoint_.reset();
  draggedBar_.reset();
  refresh();
}

// The report comes last, when the editor's own state is complete. An owner that calls
// setParameters with the same values from inside the callback then only moves the handles.
void FilterEditor::updateParameters(CurveParameters parameters) {
  parameters_ = std::move(parameters);
  curve_ = engine_.qxrootApiTransformCurveFromParameters(parameters_);
  refresh();
  sampler_->sample(curve_);
  if (onChanged_) onChanged_(parameters_);
}

void FilterEditor::refresh() {
  const QColor primary(AppTheme::color);
  std::vector<ControlPoint> controlPoints;
  const std::vector<QPointF> handles = points();
  // Comparing an empty optional with an index gives false, so no handle is highlighted when none
  // is hovered.
  for (std::size_t i = 0; i < handles.size(); ++i) controlPoints.push_back({handles[i], hoveredPoint_ == i});
  std::vector<ControlBar> controlBars;
  const std::vector<double> levels = bars();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    controlBars.push_back(
        {levels[i], hoveredBar_ == i, ControlBarOrientation::horizontal, QColor(Qt::transparent), primary});
  }
  curveView().setPainter(CurvePainter(primary, curve_, primary, padding(), sampler_->samples(),
                                      {.xAxisLabel = options_.xAxisLabel,
                                       .yAxisLabel = options_.yAxisLabel,
                                       .xAxisTickLabels = options_.xAxisTickLabels,
                                       .drawAnchors = false,
                                       .controlPoints = std::move(controlPoints),
                                       .controlBars = std::move(controlBars)}));
}

}  // namespace glowmere
