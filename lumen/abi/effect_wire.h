#pragma once

#include "engine/effect.h"
#include "engine/effect_color.h"
#include "lumen_wire.h"

// The effects and colour modules' records read out of the argument trees the application filled.
// The trees come from outside the engine: a null where a value is required, an enum position or
// a union tag out of range, fails with an EngineFailure instead of being followed.
namespace lumen {

ColorReference colorReferenceFromWire(const wire_cst_color_reference* reference);
EffectColorScheme colorSchemeFromWire(const wire_cst_effect_color_scheme* scheme);
Effect effectFromWire(const wire_cst_effect* effect);
EffectItem effectItemFromWire(const wire_cst_effect_item* item);

}  // namespace lumen
