#pragma once

#include <qcoro/qcorotask.h>

#include "src/lumen/api/audio_levels.h"
#include "src/lumen/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `audio_levels`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class AudioLevelsApi {
 public:
  virtual ~AudioLevelsApi() = default;

  virtual LumenStream<AudioLevels> qxrootApiAudioLevelsCreateLevelsStream() = 0;
};

}  // namespace glowmere::engine
