#pragma once

#include "editors/curve_sampler.h"
#include "editors/curve_view.h"
#include "editors/plot_padding.h"

namespace glowmere {

// A small sparkline preview of a curve, drawn from the engine's samples of it.
class MiniCurve : public CurveView {
  Q_OBJECT

 public:
  MiniCurve(engine::TransformApi& engine, engine::Curve curve, PlotPadding padding,
            QWidget* parent = nullptr);

  // Samples the curve again when it differs by value.
  void setCurve(const engine::Curve& curve);
  const engine::Curve& curve() const { return curve_; }
  const std::vector<engine::Sample>& samples() const { return sampler_->samples(); }

 private:
  void refresh();

  engine::Curve curve_;
  PlotPadding padding_;
  CurveSampler* sampler_;
};

}  // namespace glowmere
