/*
 * Turns effect mixes into JSON values and back, and wraps the same values as the text of exported
 * files. A mix is handled layer by layer; each layer leaves its effect and transforms to their own
 * converters and writes its blend as a word. Stored bodies and exported files both go through
 * mixToJson and mixFromJson, so a key added to one of the two must be added to the other, or a mix
 * read back would differ from the one written.
 */
#include "engine/effect_mix_json.h"

#include <array>

#include "engine/effect_json.h"
#include "engine/transform_json.h"

namespace lumen {

namespace {

constexpr json::FileForm kEffectMixFileForm{"glowmere-effect-mix", 1, "effectMix"};

// Indexed by the Blend value, so the order must follow the enum: Blend::screen is 2 and entry 2 is
// "screen". A list with too few words would still compile and end in null pointers.
constexpr std::array<const char*, kBlendCount> kBlendNames = {"normal", "add",     "screen", "dodge",
                                                              "burn",   "lighten", "darken"};

json::Value layerToJson(const Layer& layer) {
  json::Array transforms;
  for (const LayerTransform& transform : layer.transforms) {
    transforms.push_back(transformToJson(transform));
  }
  return json::Object{{"name", layer.name},
                      {"effect", layer.effect ? effectToJson(*layer.effect) : json::Value()},
                      {"transforms", std::move(transforms)},
                      {"blend", kBlendNames.at(static_cast<std::size_t>(layer.blend))}};
}

Layer layerFromJson(const json::Value& value) {
  Layer layer;
  layer.name = value.member("name").asString("name");
  // The effect may be null, as layerToJson writes it for an empty layer, or left out altogether;
  // both give a layer without an effect.
  const json::Value* effect = value.find("effect");
  if (effect != nullptr && !effect->isNull()) {
    layer.effect = effectFromJson(*effect);
  }
  for (const json::Value& transform : value.member("transforms").asArray("transforms")) {
    layer.transforms.push_back(transformFromJson(transform));
  }
  layer.blend = static_cast<Blend>(nameIndex(kBlendNames, value.member("blend").asString("blend"), "blend"));
  return layer;
}

}  // namespace

json::Value mixToJson(const EffectMix& mix) {
  json::Array layers;
  for (const Layer& layer : mix.layers) {
    layers.push_back(layerToJson(layer));
  }
  return json::Object{{"id", mix.id},
                      {"name", mix.name},
                      {"layers", std::move(layers)},
                      {"sceneId", mix.sceneId ? json::Value::integer(*mix.sceneId) : json::Value()},
                      {"fixtureId", mix.fixtureId ? json::Value(*mix.fixtureId) : json::Value()}};
}

EffectMix mixFromJson(const json::Value& value) {
  EffectMix mix;
  mix.id = value.member("id").asString("id");
  mix.name = value.member("name").asString("name");
  for (const json::Value& layer : value.member("layers").asArray("layers")) {
    mix.layers.push_back(layerFromJson(layer));
  }
  // The two scene keys are read independently, so a mix carrying just one of them is accepted.
  const json::Value* sceneId = value.find("sceneId");
  if (sceneId != nullptr && !sceneId->isNull()) {
    mix.sceneId = sceneId->asInteger("sceneId");
  }
  const json::Value* fixtureId = value.find("fixtureId");
  if (fixtureId != nullptr && !fixtureId->isNull()) {
    mix.fixtureId = fixtureId->asString("fixtureId");
  }
  return mix;
}

json::Value mixItemToJson(const EffectMixItem& item) {
  return json::Object{{"id", item.id},
                      {"name", item.name},
                      {"created", json::Value::integer(item.createdMicros)},
                      {"modified", json::Value::integer(item.modifiedMicros)}};
}

std::string mixFileText(const EffectMix& mix) {
  return json::writeFile(kEffectMixFileForm, mixToJson(mix));
}

// Text that does not fit raises json::Error, which EffectMixModule::readFromFile turns into an
// EngineFailure.
EffectMix mixFromFileText(const std::string& text) {
  return mixFromJson(json::readFile(kEffectMixFileForm, text));
}

}  // namespace lumen
