#pragma once

#include <vector>

#include "engine/effect_runner.h"

// What the preview shows of a WGSL effect, for which no runtime exists here: a wave of the
// effect's colours moving along the strip at its speed. The colours are those of its first palette
// parameter, else of its colour parameters, else the scheme's primary colour, spread along the
// strip; the speed is its real parameter "speed" (strips per second), else 1.
namespace lumen {

class WgslStandIn : public EffectRunner {
 public:
  WgslStandIn(const std::vector<EffectParameter>& parameters, const EffectColorScheme& scheme) {
    setInputs(parameters, scheme);
  }

  void setInputs(const std::vector<EffectParameter>& parameters, const EffectColorScheme& scheme) override;
  // Never fails.
  std::optional<RunFailure> render(const FrameInput& input, std::vector<LightColor>& colors) override;

 private:
  std::vector<LightColor> colors_;
  double speed_ = 1.0;
};

}  // namespace lumen
