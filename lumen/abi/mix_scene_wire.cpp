/*
 * Translates scenes, effect mixes and their layers between the application's wire structures and
 * the engine's types. Reading goes from the outer record inwards, with pointers passed through
 * wire::required and lists through wire::elements, and copies what it finds into engine values.
 * Writing builds nested lists in which a field is known only by its position, so both sides must
 * agree on the order. Optional values are null pointers on the way in and null messages on the way
 * out.
 */
#include "mix_scene_wire.h"

#include "effect_replies.h"
#include "effect_wire.h"
#include "transform_wire.h"
#include "wire_checks.h"
#include "wire_reply_form.h"

namespace lumen {

namespace {

// A null effect is allowed and means a layer without one, while the name goes through the required
// check. The blend arrives as a number and is checked against kBlendCount before it becomes a
// Blend.
Layer layerFromWire(const wire_cst_layer& layer) {
  return Layer{wireText(&wire::required(layer.name, "layer name")),
               layer.effect == nullptr ? std::nullopt : std::optional<Effect>(effectFromWire(layer.effect)),
               layerTransformsFromWire(layer.transforms),
               wire::position<Blend>(layer.blend, kBlendCount, "blend")};
}

// Works on a reference so that it serves both a mix sent alone and the mixes embedded in a scene.
// The layers keep their wire order.
EffectMix mixFromWire(const wire_cst_effect_mix& mix) {
  EffectMix result{wireText(&wire::required(mix.id, "effect mix id")),
                   wireText(&wire::required(mix.name, "name")),
                   {},
                   std::nullopt,
                   wireOptText(mix.fixture_id)};
  for (const wire_cst_layer& layer : wire::elements(mix.layers, "layer list")) {
    result.layers.push_back(layerFromWire(layer));
  }
  // The scene id is sent by pointer, so a null pointer means no scene and an id of 0 remains a
  // real value.
  if (mix.scene_id != nullptr) {
    result.sceneId = *mix.scene_id;
  }
  return result;
}

Message optionalText(const std::optional<std::string>& text) {
  return text ? Message::text(*text) : Message::null();
}

}  // namespace

EffectMix effectMixFromWire(const wire_cst_effect_mix* mix) {
  return mixFromWire(wire::required(mix, "effect mix"));
}

EffectMixItem effectMixItemFromWire(const wire_cst_effect_mix_item* item) {
  const wire_cst_effect_mix_item& checked = wire::required(item, "effect mix item");
  return EffectMixItem{wireText(&wire::required(checked.id, "id")),
                       wireText(&wire::required(checked.name, "name")), checked.first_time,
                       checked.second_time};
}

// Both maps arrive as lists of pairs keyed by fixture id. They are appended in order, with no
// merging of repeated keys and no check that a mix belongs to a listed fixture.
Scene sceneFromWire(const wire_cst_scene* scene) {
  const wire_cst_scene& checked = wire::required(scene, "scene");
  Scene result;
  result.id = checked.id;
  result.name = wireText(&wire::required(checked.name, "scene name"));
  for (const wire_cst_record_string_fixture_state& entry : wire::elements(checked.fixtures, "fixture map")) {
    // The mix id may be missing, which leaves the fixture without one; brightness is taken over
    // without a range check.
    result.fixtures.emplace_back(
        wireText(&wire::required(entry.field0, "fixture id")),
        FixtureState{wireOptText(entry.field1.effect_mix_id), entry.field1.brightness, entry.field1.is_on});
  }
  for (const wire_cst_record_string_effect_mix& entry :
       wire::elements(checked.effect_mixes, "effect mix map")) {
    result.effectMixes.emplace_back(wireText(&wire::required(entry.field0, "fixture id")),
                                    mixFromWire(entry.field1));
  }
  result.colorScheme = colorSchemeFromWire(&checked.color_scheme);
  return result;
}

// Copies the ids in order, so the result does not depend on the wire list afterwards. Repeated ids
// are kept.
std::vector<std::int64_t> idsFromWire(const wire_cst_list_prim_i_64_strict* ids) {
  const auto elements = wire::elements(ids, "id list");
  return std::vector<std::int64_t>(elements.begin(), elements.end());
}

// The blend is written as its enum value, the counterpart of the position read in layerFromWire,
// so reordering the enum would change the wire meaning.
Message layerReply(const Layer& layer) {
  return Message::list(
      {Message::text(layer.name), layer.effect ? effectReply(*layer.effect) : Message::null(),
       layerTransformsReply(layer.transforms), Message::integer(static_cast<std::int64_t>(layer.blend))});
}

// The five positions are id, name, layers, scene id and fixture id. A mix "m" named "Glow" with no
// layers, scene or fixture gives ["m", "Glow", [], null, null].
Message effectMixReply(const EffectMix& mix) {
  return Message::list({Message::text(mix.id), Message::text(mix.name), listOf(mix.layers, layerReply),
                        mix.sceneId ? Message::integer(*mix.sceneId) : Message::null(),
                        optionalText(mix.fixtureId)});
}

Message effectMixItemsReply(const std::vector<EffectMixItem>& items) {
  return listOf(items, [](const EffectMixItem& item) {
    return Message::list({Message::text(item.id), Message::text(item.name),
                          Message::integer(item.createdMicros), Message::integer(item.modifiedMicros)});
  });
}

// Each fixture becomes [id, [mix id or null, brightness, on]] and each mix [fixture id, mix]. A
// fixture "f" without a mix id, at brightness 0.5 and switched on, gives ["f", [null, 0.5, true]].
Message sceneReply(const Scene& scene) {
  std::vector<Message> fixtures;
  for (const auto& [fixture_id, state] : scene.fixtures) {
    fixtures.push_back(
        Message::list({Message::text(fixture_id),
                       Message::list({optionalText(state.effectMixId), Message::real(state.brightness),
                                      Message::boolean(state.isOn)})}));
  }
  std::vector<Message> mixes;
  for (const auto& [fixture_id, mix] : scene.effectMixes) {
    mixes.push_back(Message::list({Message::text(fixture_id), effectMixReply(mix)}));
  }
  return Message::list({Message::integer(scene.id), Message::text(scene.name),
                        Message::list(std::move(fixtures)), Message::list(std::move(mixes)),
                        colorSchemeReply(scene.colorScheme)});
}

Message sceneItemsReply(const std::vector<SceneItem>& items) {
  return listOf(items, [](const SceneItem& item) {
    return Message::list({Message::integer(item.id), Message::text(item.name)});
  });
}

}  // namespace lumen
