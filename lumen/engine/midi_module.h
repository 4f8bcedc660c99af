#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/binding_store.h"
#include "engine/midi.h"

// The midi module: the simulated world's ports and event streams, and the bindings, kept in a
// store and carried out by the world's MIDI when their event arrives. Failures are EngineFailure.
namespace lumen {

class MidiModule {
 public:
  // The MIDI of the simulated world; fails with EngineFailure when the world cannot be read.
  using WorldMidi = std::function<Midi&()>;

  MidiModule(BindingStore& store, WorldMidi midi) : store_(store), midi_(std::move(midi)) {}

  std::vector<MidiPortId> available();
  std::vector<MidiPortId> connected();
  void connect(const MidiPortId& port);
  void disconnect(const MidiPortId& port);

  std::vector<MidiBinding> bindings();
  // Stores the binding, replacing the one of the same event, and carries it out from now on.
  void addBinding(const MidiBinding& binding);
  void removeBinding(const MidiBinding& binding);
  std::optional<MidiBinding> bindingFor(const MidiEvent& event);

  // Sends every later event to `listener`: attached when this returns.
  void listen(Midi::Listener listener);
  // An event arriving now, as if a controller had sent it.
  void deliver(const MidiEvent& event);

 private:
  // The world's MIDI with the stored bindings loaded into it, once.
  Midi& loaded();

  BindingStore& store_;
  WorldMidi midi_;
  std::mutex mutex_;
  bool bindings_loaded_ = false;
};

}  // namespace lumen
