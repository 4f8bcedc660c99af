#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/app_events.h"
#include "engine/audio.h"
#include "engine/audio_levels.h"
#include "engine/fixture_device.h"
#include "engine/fixture_discovery.h"
#include "engine/midi.h"
#include "engine/periodic_producer.h"
#include "engine/signal_data.h"
#include "engine/simulation.h"

// The stand-in's surroundings: the simulated world, read once, and the modules that live in it. A
// device's health change goes out as a fixtureDeviceHealthChanged app event; a MIDI binding's
// scene goes to the activation it was made with.
namespace lumen {

class SimulatedWorld {
 public:
  // Reads the world (the file of LUMEN_SIMULATION, else the built-in one); a world file that
  // cannot be read fails with EngineFailure.
  static std::shared_ptr<const Simulation> load();

  // The MIDI bindings are kept in `bindings`; a binding's scene goes to `activate`.
  SimulatedWorld(std::shared_ptr<const Simulation> simulation, AppEvents& events, BindingStore& bindings,
                 Midi::ActivateScene activate);

  const std::shared_ptr<const Simulation>& simulation() const { return simulation_; }
  FixtureDiscovery& discovery() { return discovery_; }
  DeviceHealth& health() { return health_; }
  Midi& midi() { return midi_; }
  Audio& audio() { return audio_; }
  // Time since the world started, the clock of the synthetic audio.
  std::chrono::microseconds elapsed() const;

  // Sends the levels of the device in use every levels interval until `emit` answers false.
  void streamLevels(std::function<bool(const AudioLevels&)> emit);
  // Sends one analysis frame every signal interval until `emit` answers false.
  void streamSignal(std::function<bool(const SignalData&)> emit);

 private:
  // Runs `tick` every `interval` until it answers false (its stream's port closed); the producer
  // lives as long as the world at the most.
  void produce(std::chrono::milliseconds interval, std::function<bool()> tick);

  std::shared_ptr<const Simulation> simulation_;
  std::chrono::steady_clock::time_point started_;
  FixtureDiscovery discovery_;
  DeviceHealth health_;
  Midi midi_;
  Audio audio_;
  std::mutex producersMutex_;
  std::vector<std::unique_ptr<PeriodicProducer>> producers_;
};

}  // namespace lumen
