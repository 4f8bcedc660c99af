/*
 * Forwards each call to the world's Midi. Calls that read, change or may trigger bindings go
 * through loaded(), which first copies the stored bindings into it; the others reach it directly.
 */
#include "engine/midi_module.h"

namespace lumen {

Midi& MidiModule::loaded() {
  Midi& midi = midi_();
  std::lock_guard lock(mutex_);
  // The flag is set only after both calls return, so a store that throws is read again next time.
  if (!bindings_loaded_) {
    midi.setBindings(store_.all());
    bindings_loaded_ = true;
  }
  return midi;
}

std::vector<MidiPortId> MidiModule::available() {
  return midi_().available();
}

std::vector<MidiPortId> MidiModule::connected() {
  return midi_().connected();
}

void MidiModule::connect(const MidiPortId& port) {
  loaded().connect(port);
}

void MidiModule::disconnect(const MidiPortId& port) {
  midi_().disconnect(port);
}

std::vector<MidiBinding> MidiModule::bindings() {
  return loaded().bindings();
}

void MidiModule::addBinding(const MidiBinding& binding) {
  Midi& midi = loaded();
  // Stored first: if this throws, the live bindings are unchanged.
  store_.put(binding);
  midi.addBinding(binding);
}

void MidiModule::removeBinding(const MidiBinding& binding) {
  Midi& midi = loaded();
  store_.remove(binding);
  midi.removeBinding(binding);
}

std::optional<MidiBinding> MidiModule::bindingFor(const MidiEvent& event) {
  return loaded().bindingFor(event);
}

void MidiModule::listen(Midi::Listener listener) {
  midi_().addListener(std::move(listener));
}

void MidiModule::deliver(const MidiEvent& event) {
  loaded().deliver(event);
}

}  // namespace lumen
