#pragma once

#include <vector>

#include "engine/midi_event.h"

namespace lumen {

// Where the MIDI module keeps its bindings, one per event, in the order they were first added.
class BindingStore {
 public:
  virtual ~BindingStore() = default;

  virtual std::vector<MidiBinding> all() = 0;
  // Stores the binding, replacing the one stored for the same event.
  virtual void put(const MidiBinding& binding) = 0;
  // Removes this binding; a binding of the same event with another action stays.
  virtual void remove(const MidiBinding& binding) = 0;
};

}  // namespace lumen
