#pragma once

#include "src/lumen/api/effect_api.h"
#include "src/lumen/api/effect_color_api.h"
#include "src/lumen/api/effect_mix_api.h"
#include "src/lumen/api/transform_api.h"

// The engine modules the effect-mix panes call.
namespace glowmere {

struct EffectMixEngine {
  engine::EffectApi& effects;
  engine::EffectColorApi& colors;
  engine::TransformApi& transforms;
  engine::EffectMixApi& mixes;
};

inline constexpr const char* kEffectMixLoggerName = "glowmere.effect_mix";

}  // namespace glowmere
