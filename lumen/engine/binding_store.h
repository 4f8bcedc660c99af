#pragma once

#include <vector>

#include "engine/midi.h"
#include "store/database.h"

// The stored MIDI bindings, one per event, in the order they were first added.
namespace lumen {

std::vector<MidiBinding> readBindings(Database& database);
// Stores the binding, replacing the one stored for the same event.
void putBinding(Database& database, const MidiBinding& binding);
void removeBinding(Database& database, const MidiBinding& binding);

}  // namespace lumen
