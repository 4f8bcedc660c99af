/*
 * Reads the simulated world anew at each create call, so a preview object keeps the timings and
 * script limits that held when it was made.
 */
#include "engine/fixture_preview_module.h"

namespace lumen {

FixturePreviewObject* FixturePreviewModule::create(std::uint32_t lightCount) {
  const std::shared_ptr<const Simulation> world = world_();
  const SimulationTimings& timings = world->timings;
  return FixturePreviewObject::create(
      lightCount,
      FixturePreviewObject::Settings{timings.previewFrame, timings.beat,
                                     ScriptLimits{timings.scriptBudget, world->parkAfterFailures}, errors_});
}

}  // namespace lumen
