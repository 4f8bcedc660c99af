#pragma once

#include "engine/effect_color_module.h"
#include "engine/effect_mix_module.h"
#include "engine/effect_module.h"

// What a store made on first run holds, so a new user has something to build a scene from.
namespace lumen {

// Three colour schemes, a WGSL and a JavaScript effect, and a mix that layers the two.
void storeStarterLibrary(EffectColorModule& colors, EffectModule& effects, EffectMixModule& mixes);

}  // namespace lumen
