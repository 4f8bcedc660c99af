#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/periodic_producer.h"
#include "engine/simulation.h"

// The MIDI module: virtual input ports, the events they play while connected, the listeners of
// the event streams, and the bindings that activate a scene when their event arrives.
namespace lumen {

struct MidiEvent {
  MidiPortId port;
  std::uint8_t channel = 0;
  std::uint8_t number = 0;

  bool operator==(const MidiEvent&) const = default;
};

struct MidiBinding {
  MidiEvent event;
  // The one action: activate this scene.
  std::int64_t activateSceneId = 0;

  bool operator==(const MidiBinding&) const = default;
};

namespace midi_errors {
std::string unknownPort(const std::string& name);
}  // namespace midi_errors

class Midi {
 public:
  // Delivers one event to a stream; false when the stream's receiver is gone.
  using Listener = std::function<bool(const MidiEvent&)>;
  using ActivateScene = std::function<void(std::int64_t scene_id)>;

  Midi(std::shared_ptr<const Simulation> simulation, ActivateScene activate_scene);
  ~Midi();
  Midi(const Midi&) = delete;
  Midi& operator=(const Midi&) = delete;

  std::vector<MidiPortId> available() const;
  std::vector<MidiPortId> connected();
  // Fails with EngineFailure for a port that does not exist.
  void connect(const MidiPortId& port);
  void disconnect(const MidiPortId& port);

  // Bindings, one per event: adding for an event that has one replaces it.
  std::vector<MidiBinding> bindings();
  void addBinding(const MidiBinding& binding);
  void removeBinding(const MidiBinding& binding);
  std::optional<MidiBinding> bindingFor(const MidiEvent& event);
  // Replaces every binding, as loaded from the store.
  void setBindings(std::vector<MidiBinding> bindings);

  void addListener(Listener listener);
  // An event arriving from a port: sent to every listener (dropping those whose receiver is
  // gone), then the binding for it, if any, activates its scene.
  void deliver(const MidiEvent& event);

 private:
  bool playNextEvents();

  std::shared_ptr<const Simulation> simulation_;
  ActivateScene activate_scene_;
  std::mutex mutex_;
  std::vector<MidiPortId> connected_;
  std::vector<MidiBinding> bindings_;
  std::vector<Listener> listeners_;
  std::vector<std::size_t> next_note_;
  std::unique_ptr<PeriodicProducer> player_;
};

}  // namespace lumen
