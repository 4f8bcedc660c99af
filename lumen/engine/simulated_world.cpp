#include "engine/simulated_world.h"

#include "engine/app_events.h"
#include "engine/engine_failure.h"

namespace lumen {

namespace {

std::shared_ptr<const Simulation> loadWorld() {
  try {
    return std::make_shared<const Simulation>(Simulation::load());
  } catch (const SimulationError& failure) {
    throw EngineFailure(failure.what());
  }
}

}  // namespace

SimulatedWorld& SimulatedWorld::instance() {
  static SimulatedWorld world(loadWorld());
  return world;
}

SimulatedWorld::SimulatedWorld(std::shared_ptr<const Simulation> simulation)
    : simulation_(std::move(simulation)),
      started_(std::chrono::steady_clock::now()),
      discovery_(simulation_),
      health_(simulation_,
              [](const std::string& device_id) {
                AppEvents::instance().emit(AppEvents::fixtureDeviceHealthChanged(device_id));
              }),
      midi_(simulation_,
            [this](std::int64_t scene_id) {
              std::function<void(std::int64_t)> activate;
              {
                std::lock_guard lock(activation_mutex_);
                activate = activate_scene_;
              }
              if (activate) {
                activate(scene_id);
              }
            }),
      audio_(simulation_) {}

std::chrono::microseconds SimulatedWorld::elapsed() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
}

void SimulatedWorld::setSceneActivation(std::function<void(std::int64_t)> activate) {
  std::lock_guard lock(activation_mutex_);
  activate_scene_ = std::move(activate);
}

void SimulatedWorld::produce(std::chrono::milliseconds interval, std::function<bool()> tick) {
  std::lock_guard lock(producers_mutex_);
  std::erase_if(producers_,
                [](const std::unique_ptr<PeriodicProducer>& producer) { return producer->finished(); });
  producers_.push_back(std::make_unique<PeriodicProducer>(interval, std::move(tick)));
}

}  // namespace lumen
