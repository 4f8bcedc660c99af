#pragma once

#include <cstdint>

#include "engine/simulation.h"

// The records of the midi module: an event a port sends, and the binding that carries out an
// action when it arrives.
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

}  // namespace lumen
