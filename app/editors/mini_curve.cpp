/*
 * Passes a curve to a sampler and builds a new painter whenever the curve or its samples change.
 */
#include "editors/mini_curve.h"

#include "kit/theme/app_theme.h"

namespace glowmere {

MiniCurve::MiniCurve(engine::TransformApi& engine, engine::Curve curve, PlotPadding padding, QWidget* parent)
    : CurveView(parent),
      curve_(std::move(curve)),
      padding_(padding),
      sampler_(new CurveSampler(engine, QStringLiteral("glowmere.curves"), this)) {
  // Connected before the first sample() call, so that a signal sent during that call is not
  // missed.
  connect(sampler_, &CurveSampler::samplesChanged, this, &MiniCurve::refresh);
  refresh();
  sampler_->sample(curve_);
}

void MiniCurve::setCurve(const engine::Curve& curve) {
  if (curve == curve_) return;
  curve_ = curve;
  // Shows the new curve at once with whatever samples the sampler holds.
  refresh();
  sampler_->sample(curve_);
}

void MiniCurve::refresh() {
  const QColor primary(AppTheme::color);
  setPainter(CurvePainter(primary, curve_, primary, padding_, sampler_->samples(), {.sparkline = true}));
}

}  // namespace glowmere
