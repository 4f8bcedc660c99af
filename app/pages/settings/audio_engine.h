#pragma once

#include "src/lumen/api/audio_api.h"
#include "src/lumen/api/audio_levels_api.h"

namespace glowmere {

// What the Audio tab calls: the input device choice and the live channel levels.
struct AudioEngine {
  engine::AudioApi& audio;
  engine::AudioLevelsApi& levels;
};

}  // namespace glowmere
