#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "bridge/api/engine_operations.h"
#include "bridge/api/midi.h"
#include "bridge/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `midi`, one member per row of its list in engine_operations.h.
// LumenLibApiImpl calls the engine for them; a page model that needs no other module takes this
// interface.
class MidiApi {
 public:
  virtual ~MidiApi() = default;

  GLOWMERE_MIDI_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
