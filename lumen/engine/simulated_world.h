#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio.h"
#include "engine/fixture_device.h"
#include "engine/fixture_discovery.h"
#include "engine/midi.h"
#include "engine/periodic_producer.h"
#include "engine/simulation.h"

// The stand-in's surroundings for the life of the process: the simulated world read once, and
// the modules that live in it. A device's health change goes out as a fixtureDeviceHealthChanged
// app event; a MIDI binding's scene goes to the activation set by setSceneActivation.
namespace lumen {

class SimulatedWorld {
 public:
  // Reads the world on first use; a world file that cannot be read fails with EngineFailure, and
  // the next use tries again.
  static SimulatedWorld& instance();

  const std::shared_ptr<const Simulation>& simulation() const { return simulation_; }
  FixtureDiscovery& discovery() { return discovery_; }
  DeviceHealth& health() { return health_; }
  Midi& midi() { return midi_; }
  Audio& audio() { return audio_; }
  // Time since the world started, the clock of the synthetic audio.
  std::chrono::microseconds elapsed() const;

  // What a MIDI binding's action does with its scene id; until set, the binding does nothing.
  void setSceneActivation(std::function<void(std::int64_t scene_id)> activate);

  // Runs `tick` every `interval` until it answers false (its stream's port closed); the producer
  // lives as long as the world at the most.
  void produce(std::chrono::milliseconds interval, std::function<bool()> tick);

 private:
  explicit SimulatedWorld(std::shared_ptr<const Simulation> simulation);

  std::shared_ptr<const Simulation> simulation_;
  std::chrono::steady_clock::time_point started_;
  FixtureDiscovery discovery_;
  DeviceHealth health_;
  Midi midi_;
  Audio audio_;
  std::mutex activation_mutex_;
  std::function<void(std::int64_t)> activate_scene_;
  std::mutex producers_mutex_;
  std::vector<std::unique_ptr<PeriodicProducer>> producers_;
};

}  // namespace lumen
