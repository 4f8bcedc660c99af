#pragma once

#include "bridge/api/audio_api.h"
#include "bridge/api/audio_levels_api.h"

namespace glowmere {

// What the Audio tab calls: the input device choice and the live channel levels.
struct AudioEngine {
  engine::AudioApi& audio;
  engine::AudioLevelsApi& levels;
};

}  // namespace glowmere
