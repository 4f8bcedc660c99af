#pragma once

#include <functional>
#include <memory>

#include "bridge/api/midi_api.h"
#include "bridge/api/scene_api.h"
#include "kit/code_editor/code_editor_debounce.h"

namespace glowmere {

// What the MIDI tab and its add-ports dialog call: the MIDI module, the scene list for the names
// the bindings show, and where the dialog's refresh timer comes from (tests drive their own).
struct MidiPageEngine {
  using TimerFactory = std::function<std::unique_ptr<DebounceTimer>()>;

  engine::MidiApi& midi;
  engine::SceneApi& scenes;
  TimerFactory timers = [] { return std::make_unique<QtDebounceTimer>(); };
};

}  // namespace glowmere
