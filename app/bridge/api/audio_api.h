#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

#include "bridge/api/audio.h"
#include "bridge/api/engine_operations.h"

namespace glowmere::engine {

// The operations of the engine module `audio`, one member per row of its list in engine_operations.h.
// LumenLibApiImpl calls the engine for them; a page model that needs no other module takes this
// interface.
class AudioApi {
 public:
  virtual ~AudioApi() = default;

  GLOWMERE_AUDIO_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
