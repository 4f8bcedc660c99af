#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/effect_errors.h"
#include "engine/fixture_preview.h"
#include "engine/simulation.h"

namespace lumen {

// Makes the preview objects, at the pace and with the script limits of the simulated world; the
// failures of their running effects go to the effect-error streams.
class FixturePreviewModule {
 public:
  // The simulated world; fails with EngineFailure when it cannot be read.
  using WorldSimulation = std::function<std::shared_ptr<const Simulation>()>;

  FixturePreviewModule(WorldSimulation world, EffectErrorSink errors)
      : world_(std::move(world)), errors_(std::move(errors)) {}

  // A new object for this many lights, holding the reference the caller receives.
  FixturePreviewObject* create(std::uint32_t lightCount);

 private:
  WorldSimulation world_;
  EffectErrorSink errors_;
};

}  // namespace lumen
