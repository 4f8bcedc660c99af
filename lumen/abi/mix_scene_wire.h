#pragma once

#include <string>
#include <vector>

#include "engine/effect_mix.h"
#include "engine/message.h"
#include "engine/scene.h"
#include "lumen_wire.h"

// The effect_mix and scene modules' records between the wire and the engine: read, checked, from
// the application's argument structures and written as reply messages.
namespace lumen {

EffectMix effectMixFromWire(const wire_cst_effect_mix* mix);
EffectMixItem effectMixItemFromWire(const wire_cst_effect_mix_item* item);
Scene sceneFromWire(const wire_cst_scene* scene);
std::vector<std::int64_t> idsFromWire(const wire_cst_list_prim_i_64_strict* ids);

Message layerReply(const Layer& layer);
Message effectMixReply(const EffectMix& mix);
Message effectMixItemsReply(const std::vector<EffectMixItem>& items);
Message sceneReply(const Scene& scene);
Message sceneItemsReply(const std::vector<SceneItem>& items);

}  // namespace lumen
