/*
 * Converts a scene to a JSON object and back, member by member, with matching helpers for its
 * colour scheme; effect mixes go through their own converters. Both directions use the same member
 * names and value types, so a change to one needs the same change in the other. Reading builds a
 * fresh Scene and returns it only when every part has converted, so an error leaves no half-read
 * scene behind.
 */
#include "engine/scene_json.h"

#include "engine/effect_mix_json.h"
#include "engine/transform_json.h"

namespace lumen {

namespace {

json::Value schemeToJson(const EffectColorScheme& scheme) {
  json::Array roles;
  for (const auto& [role, color] : scheme.roles) {
    // The role's enum value indexes the names table, so the table must follow the enum's order.
    // The stored form holds the name, not the number.
    roles.push_back(
        json::Object{{"role", kColorRoleNames.at(static_cast<std::size_t>(role))},
                     {"rgb", json::Array{json::Value::integer(color.r), json::Value::integer(color.g),
                                         json::Value::integer(color.b)}}});
  }
  return json::Object{{"id", scheme.id}, {"name", scheme.name}, {"roles", std::move(roles)}};
}

std::uint8_t channelFromJson(const json::Value& value) {
  const std::int64_t channel = value.asInteger("a colour channel");
  // Checked before narrowing, since the cast alone would turn 256 into 0 and -1 into 255.
  if (channel < 0 || channel > 255) {
    throw json::Error("a colour channel must lie between 0 and 255");
  }
  return static_cast<std::uint8_t>(channel);
}

EffectColorScheme schemeFromJson(const json::Value& value) {
  EffectColorScheme scheme;
  scheme.id = value.member("id").asString("id");
  scheme.name = value.member("name").asString("name");
  for (const json::Value& entry : value.member("roles").asArray("roles")) {
    const json::Array& rgb = entry.member("rgb").asArray("rgb");
    // Checked before the three elements are indexed below.
    if (rgb.size() != 3) {
      throw json::Error("rgb must hold three channels");
    }
    // Turns the stored name back into its position in the table, which is the enum value the
    // writer started from.
    scheme.roles.emplace_back(
        static_cast<ColorRole>(
            nameIndex(kColorRoleNames, entry.member("role").asString("role"), "colour role")),
        RgbColor{channelFromJson(rgb[0]), channelFromJson(rgb[1]), channelFromJson(rgb[2])});
  }
  return scheme;
}

}  // namespace

json::Value sceneToJson(const Scene& scene) {
  json::Array fixtures;
  // Written as an array of entries, not as an object keyed by fixture id, so that the order of the
  // fixtures is kept.
  for (const auto& [fixtureId, state] : scene.fixtures) {
    fixtures.push_back(
        json::Object{{"fixtureId", fixtureId},
                     {"effectMixId", state.effectMixId ? json::Value(*state.effectMixId) : json::Value()},
                     {"brightness", json::Value::real32(state.brightness)},
                     {"isOn", state.isOn}});
  }
  json::Array mixes;
  for (const auto& [fixtureId, mix] : scene.effectMixes) {
    mixes.push_back(json::Object{{"fixtureId", fixtureId}, {"effectMix", mixToJson(mix)}});
  }
  return json::Object{{"id", json::Value::integer(scene.id)},
                      {"name", scene.name},
                      {"fixtures", std::move(fixtures)},
                      {"effectMixes", std::move(mixes)},
                      {"colorScheme", schemeToJson(scene.colorScheme)}};
}

Scene sceneFromJson(const json::Value& value) {
  Scene scene;
  scene.id = value.member("id").asInteger("id");
  scene.name = value.member("name").asString("name");
  for (const json::Value& entry : value.member("fixtures").asArray("fixtures")) {
    FixtureState state;
    const json::Value& mixId = entry.member("effectMixId");
    // The writer puts null for a fixture without a mix, so null leaves the id unset; the member
    // itself is still looked up.
    if (!mixId.isNull()) {
      state.effectMixId = mixId.asString("effectMixId");
    }
    state.brightness = entry.member("brightness").asReal32("brightness");
    state.isOn = entry.member("isOn").asBool("isOn");
    scene.fixtures.emplace_back(entry.member("fixtureId").asString("fixtureId"), state);
  }
  for (const json::Value& entry : value.member("effectMixes").asArray("effectMixes")) {
    scene.effectMixes.emplace_back(entry.member("fixtureId").asString("fixtureId"),
                                   mixFromJson(entry.member("effectMix")));
  }
  scene.colorScheme = schemeFromJson(value.member("colorScheme"));
  return scene;
}

}  // namespace lumen
