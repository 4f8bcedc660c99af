#pragma once

#include <cstdint>

#include "engine/effect.h"
#include "engine/effect_mix.h"

namespace lumen {

// Replaces every embedded copy of `library` in the mix's layers by the library's current
// definition. A copy keeps its own id and the value of each parameter whose name and kind the new
// definition still has (a number clamped into the new range). Returns how many copies changed.
std::int64_t refreshEmbeddedCopies(EffectMix& mix, const Effect& library);

}  // namespace lumen
