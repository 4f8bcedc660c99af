#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/binding_store.h"
#include "engine/midi_event.h"
#include "engine/periodic_producer.h"
#include "engine/simulation.h"

// The MIDI module: virtual input ports, the events they play while connected, the listeners of
// the event streams, and the bindings, kept in a store, that activate a scene when their event
// arrives. Failures are EngineFailure (and the store's own).
namespace lumen {

namespace midi_errors {
std::string unknownPort(const std::string& name);
}  // namespace midi_errors

class Midi {
 public:
  // Delivers one event to a stream; false when the stream's receiver is gone.
  using Listener = std::function<bool(const MidiEvent&)>;
  using ActivateScene = std::function<void(std::int64_t sceneId)>;

  Midi(std::shared_ptr<const Simulation> simulation, BindingStore& store, ActivateScene activateScene);
  ~Midi();
  Midi(const Midi&) = delete;
  Midi& operator=(const Midi&) = delete;

  std::vector<MidiPortId> available();
  // Test aid: the ports that exist from now on, in place of the simulated ones. Connected ports
  // stay connected.
  void replaceAvailable(std::vector<MidiPortId> ports);
  std::vector<MidiPortId> connected();
  // Fails with EngineFailure for a port that does not exist. The stored bindings are read first,
  // so the events the port plays find them.
  void connect(const MidiPortId& port);
  void disconnect(const MidiPortId& port);

  // Bindings, one per event, read from the store at their first use: adding for an event that has
  // one replaces it. Each change is stored before it takes effect.
  std::vector<MidiBinding> bindings();
  void addBinding(const MidiBinding& binding);
  void removeBinding(const MidiBinding& binding);
  std::optional<MidiBinding> bindingFor(const MidiEvent& event);

  // Ends the events of the connected ports for good, with the one under way delivered, and the
  // streams that carried them.
  void stopPlaying();

  // Sends every later event to `listener`: attached when this returns.
  void addListener(Listener listener);
  // An event arriving from a port: sent to every listener (dropping those whose receiver is
  // gone), then the binding for it, if any, activates its scene.
  void deliver(const MidiEvent& event);

 private:
  bool playNextEvents();
  // The bindings, read from the store once; called with the lock held.
  std::vector<MidiBinding>& loadedBindings();

  std::shared_ptr<const Simulation> simulation_;
  BindingStore& store_;
  ActivateScene activateScene_;
  std::mutex mutex_;
  std::vector<MidiPortId> available_;
  std::vector<MidiPortId> connected_;
  std::optional<std::vector<MidiBinding>> bindings_;
  std::vector<Listener> listeners_;
  std::vector<std::size_t> nextNote_;
  std::unique_ptr<PeriodicProducer> player_;
};

}  // namespace lumen
