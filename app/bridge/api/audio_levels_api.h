#pragma once

#include <qcoro/qcorotask.h>

#include "bridge/api/audio_levels.h"
#include "bridge/api/engine_operations.h"
#include "bridge/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `audio_levels`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class AudioLevelsApi {
 public:
  virtual ~AudioLevelsApi() = default;

  GLOWMERE_AUDIO_LEVELS_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
