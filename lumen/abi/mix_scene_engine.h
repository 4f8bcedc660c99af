#pragma once

#include <cstdint>
#include <utility>

#include "engine/effect.h"
#include "engine/effect_mix_module.h"
#include "engine/scene_module.h"

// The process's effect_mix and scene modules, over the engine's database; scene changes go out as
// app events.
namespace lumen {

EffectMixModule& effectMixModule();
SceneModule& sceneModule();

// Brings the embedded copies of a library effect up to date in the stored scenes and mixes: the
// number of copies changed in scenes and in effect mixes.
std::pair<std::int64_t, std::int64_t> updateEmbeddedInstances(const Effect& library);

}  // namespace lumen
