/*
 * Ties the simulated devices, MIDI and audio to one shared, read-only simulation and runs its
 * periodic streams. Each stream is a tick handed to produce, which keeps its producer in a list
 * guarded by producersMutex_. Levels follow the time since construction, while signal frames
 * follow their generator's own count.
 */
#include "engine/simulated_world.h"

#include "engine/engine_failure.h"

namespace lumen {

std::shared_ptr<const Simulation> SimulatedWorld::load() {
  try {
    return std::make_shared<const Simulation>(Simulation::load());
  } catch (const SimulationError& failure) {
    // Callers of the engine expect EngineFailure, so the simulation's own error type stops here.
    throw EngineFailure(failure.what());
  }
}

SimulatedWorld::SimulatedWorld(std::shared_ptr<const Simulation> simulation, AppEvents& events,
                               BindingStore& bindings, Midi::ActivateScene activate)
    : simulation_(std::move(simulation)),
      started_(std::chrono::steady_clock::now()),
      discovery_(simulation_),
      health_(simulation_,
              [&events](const std::string& deviceId) {
                // The callback holds the event sink by reference, so the sink must outlive this
                // world.
                events.emit(AppEvents::fixtureDeviceHealthChanged(deviceId));
              }),
      midi_(simulation_, bindings, std::move(activate)),
      audio_(simulation_) {}

std::chrono::microseconds SimulatedWorld::elapsed() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
}

void SimulatedWorld::streamLevels(std::function<bool(const AudioLevels&)> emit) {
  const SyntheticBeat beat(simulation_->timings.beat);
  produce(simulation_->timings.levels,
          [this, beat, emit = std::move(emit)] { return emit(levelsAt(audio_.current(), beat, elapsed())); });
}

void SimulatedWorld::streamSignal(std::function<bool(const SignalData&)> emit) {
  const SimulationTimings& timings = simulation_->timings;
  // Shared, so that copies of the tick function advance one generator instead of each restarting
  // the stream.
  auto generator = std::make_shared<SignalGenerator>(timings.beat, timings.signal);
  produce(timings.signal, [generator, emit = std::move(emit)] { return emit(generator->next()); });
}

void SimulatedWorld::produce(std::chrono::milliseconds interval, std::function<bool()> tick) {
  std::lock_guard lock(producersMutex_);
  // Finished producers are dropped only when another stream starts; until then they stay in the
  // list.
  std::erase_if(producers_,
                [](const std::unique_ptr<PeriodicProducer>& producer) { return producer->finished(); });
  producers_.push_back(std::make_unique<PeriodicProducer>(interval, std::move(tick)));
}

}  // namespace lumen
