/*
 * Plays simulated MIDI notes from connected ports to listeners and activates the scene bound to
 * each event. A periodic producer calls playNextEvents, which hands each note to deliver;
 * listeners hear it first, then the binding is looked up. One mutex guards the port lists, the
 * listeners and the cached bindings, and it is released before listeners or the scene callback
 * run.
 */
#include "engine/midi.h"

#include <algorithm>

#include "engine/engine_failure.h"

namespace lumen {

std::string midi_errors::unknownPort(const std::string& name) {
  return "no MIDI input port " + name;
}

// nextNote_ holds one counter per simulated port, in the same order, and is sized through
// simulation_, which must therefore be declared before it. The producer is created last because
// its callback uses the other members.
Midi::Midi(std::shared_ptr<const Simulation> simulation, BindingStore& store, ActivateScene activateScene)
    : simulation_(std::move(simulation)),
      store_(store),
      activateScene_(std::move(activateScene)),
      nextNote_(simulation_->midiPorts.size(), 0) {
  for (const SimulatedMidiPort& port : simulation_->midiPorts) {
    available_.push_back(port.id);
  }
  player_ =
      std::make_unique<PeriodicProducer>(simulation_->timings.midiEvent, [this] { return playNextEvents(); });
}

Midi::~Midi() {
  // The producer goes first, while the members its callback uses still exist.
  player_.reset();
}

std::vector<MidiPortId> Midi::available() {
  std::lock_guard<std::mutex> lock(mutex_);
  return available_;
}

// Leaves connected ports alone: one that drops out of the new list stays connected until
// disconnect is called.
void Midi::replaceAvailable(std::vector<MidiPortId> ports) {
  std::lock_guard<std::mutex> lock(mutex_);
  available_ = std::move(ports);
}

std::vector<MidiPortId> Midi::connected() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connected_;
}

void Midi::connect(const MidiPortId& port) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(available_.begin(), available_.end(), port) == available_.end()) {
    throw EngineFailure(midi_errors::unknownPort(port.name));
  }
  // Loaded before the port is added, so if the store throws, the port is not left connected.
  loadedBindings();
  if (std::find(connected_.begin(), connected_.end(), port) == connected_.end()) {
    connected_.push_back(port);
  }
}

void Midi::disconnect(const MidiPortId& port) {
  std::lock_guard<std::mutex> lock(mutex_);
  connected_.erase(std::remove(connected_.begin(), connected_.end(), port), connected_.end());
}

// Reads the store on first use and keeps the result. The caller must hold the mutex, which this
// method does not take and which cannot be locked twice by one thread.
std::vector<MidiBinding>& Midi::loadedBindings() {
  if (!bindings_) {
    bindings_ = store_.all();
  }
  return *bindings_;
}

std::vector<MidiBinding> Midi::bindings() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loadedBindings();
}

void Midi::addBinding(const MidiBinding& binding) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<MidiBinding>& bindings = loadedBindings();
  // The store is written before the cache, so a throw here leaves the cached list as it was. An
  // event has one binding in the cache: a new one replaces it in place.
  store_.put(binding);
  const auto sameEvent =
      std::find_if(bindings.begin(), bindings.end(),
                   [&binding](const MidiBinding& stored) { return stored.event == binding.event; });
  if (sameEvent != bindings.end()) {
    *sameEvent = binding;
  } else {
    bindings.push_back(binding);
  }
}

void Midi::removeBinding(const MidiBinding& binding) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<MidiBinding>& bindings = loadedBindings();
  store_.remove(binding);
  // Matches the whole binding, whereas addBinding matches by event alone.
  bindings.erase(std::remove(bindings.begin(), bindings.end(), binding), bindings.end());
}

std::optional<MidiBinding> Midi::bindingFor(const MidiEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<MidiBinding>& bindings = loadedBindings();
  const auto found = std::find_if(bindings.begin(), bindings.end(),
                                  [&event](const MidiBinding& stored) { return stored.event == event; });
  return found == bindings.end() ? std::nullopt : std::optional<MidiBinding>(*found);
}

void Midi::stopPlaying() {
  player_->stop();
  // Dropped outside the lock, as a listener's end may reach back into the module.
  std::vector<Listener> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended.swap(listeners_);
  }
}

void Midi::addListener(Listener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.push_back(std::move(listener));
}

// Takes the listeners out of the shared list while they are called. One that returns false is
// dropped.
void Midi::deliver(const MidiEvent& event) {
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners.swap(listeners_);
  }
  // Sent outside the lock, so a listener may call back into the module.
  std::vector<Listener> stillListening;
  for (Listener& listener : listeners) {
    if (listener(event)) {
      stillListening.push_back(std::move(listener));
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Listeners added during the calls go after the ones that stay: with A and B called, B ending
    // and C added meanwhile, the list becomes A, C.
    stillListening.insert(stillListening.end(), std::make_move_iterator(listeners_.begin()),
                          std::make_move_iterator(listeners_.end()));
    listeners_.swap(stillListening);
  }
  if (const std::optional<MidiBinding> binding = bindingFor(event)) {
    activateScene_(binding->activateSceneId);
  }
}

// Plays at most one note for each connected port that has events.
bool Midi::playNextEvents() {
  const auto& ports = simulation_->midiPorts;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].events.empty()) {
      continue;
    }
    {
      // The lock covers only this check, as deliver takes the same mutex itself.
      std::lock_guard<std::mutex> lock(mutex_);
      if (std::find(connected_.begin(), connected_.end(), ports[i].id) == connected_.end()) {
        continue;
      }
    }
    // The counter grows only while the port is connected, and the remainder makes the notes
    // repeat: three notes play as 0, 1, 2, 0.
    const SimulatedNote& note = ports[i].events[nextNote_[i]++ % ports[i].events.size()];
    deliver(MidiEvent{ports[i].id, note.channel, note.number});
  }
  return true;
}

}  // namespace lumen
