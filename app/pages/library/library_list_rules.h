#pragma once

#include "bridge/api/effect.h"
#include "bridge/api/effect_api.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/effect_color_api.h"
#include "bridge/api/effect_mix.h"
#include "bridge/api/effect_mix_api.h"
#include "pages/library/library_list_controller.h"

namespace glowmere {

using EffectListController = LibraryListController<engine::EffectItem, engine::Effect>;
using EffectMixListController = LibraryListController<engine::EffectMixItem, engine::EffectMix>;
using ColorSchemeListController = LibraryListController<engine::EffectColorScheme, engine::EffectColorScheme>;

// Effects: listed by item, read whole; a duplicate keeps everything but id and name.
EffectListController::Rules effectListRules(engine::EffectApi& effects);
// Effect mixes: listed by item, read whole; a duplicate keeps the layers only, owned by no scene
// and no fixture.
EffectMixListController::Rules effectMixListRules(engine::EffectMixApi& mixes);
// Colour schemes: listed whole in the engine's order, never read one by one.
ColorSchemeListController::Rules colorSchemeListRules(engine::EffectColorApi& colors);

}  // namespace glowmere
