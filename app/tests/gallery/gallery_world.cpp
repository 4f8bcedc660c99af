/*
 * Fills an engine store with sample content by copying the first starter effect, mix and colour
 * scheme under new names, then adding devices, fixtures and scenes. Order matters: the starter
 * lists are read before anything is written, and fixtures exist before the scenes that refer to
 * their ids. It finishes by choosing an audio input and connecting the MIDI ports. Failures are
 * reported through gtest, so it has to run inside a test.
 */
#include "gallery/gallery_world.h"

#include <gtest/gtest.h>

#include "pages/fixture_devices/fixture_devices_test_support.h"

namespace glowmere::testing {

namespace {

const QStringList kGalleryEffectNames{"Pulse",       "Rainbow Sweep", "Strobe Burst",  "Slow Breathing",
                                      "Comet Trail", "Fire",          "Twinkle Stars", "Ocean Waves",
                                      "Beat Flash",  "Colour Chase"};
const QStringList kGalleryMixNames{"Club Night", "Ambient Evening", "Beat Reactive", "Sunrise",
                                   "Party Mix",  "Chill Out",       "Concert Wash",  "Storm"};
const QStringList kGallerySchemeNames{"Warm Sunset", "Ice Blue", "Forest",     "Neon Club",
                                      "Pastel",      "Autumn",   "Monochrome", "Deep Sea"};

void storeGalleryDevices(engine::LumenLibApi& api) {
  const std::vector<engine::FixtureDevice> devices{
      {"wled-strip-1", "Desk Strip", "WLED strip", 60, 60, 1.0, engine::FixtureHealth::ok(),
       "wled 192.168.1.31:80"},
      {"nanoleaf-shapes-1", "Living Room Shapes", "Shapes Hexagons", 9, 10, 0.8, engine::FixtureHealth::ok(),
       "nanoleaf 192.168.1.21:16021"}};
  // A failed add is reported without stopping the loop, so the other device is still tried.
  for (const engine::FixtureDevice& device : devices)
    EXPECT_TRUE(settled(api.qxrootApiFixtureDeviceFixtureDeviceAdd(device)));
}

std::vector<engine::Fixture> storeGalleryFixtures(engine::LumenLibApi& api) {
  std::vector<engine::Fixture> fixtures;
  // The returned copies carry the ids that the scenes use as keys.
  for (const char* name : {"All Fixtures", "Desk", "Shelf Shapes"}) {
    engine::Fixture fixture = api.qxrootApiFixtureFixtureCreate(QString::fromUtf8(name));
    fixture.width = 60;
    fixture.height = 1;
    // The id must match the strip stored by storeGalleryDevices. All three fixtures map their
    // whole 60 by 1 area onto the same strip; the second device stays unmapped.
    fixture.mappedDevices.push_back({"wled-strip-1", {0, 0, 60, 1}, {0, 0, 60, 1}, false, false});
    EXPECT_TRUE(settled(api.qxrootApiFixtureFixtureWrite(fixture)));
    fixtures.push_back(fixture);
  }
  return fixtures;
}

}  // namespace

void fillGalleryWorld(engine::LumenLibApi& api) {
  // A failed read becomes an empty list, which the assertions below then report.
  const auto effects = settled(api.qxrootApiEffectEffectList()).value_or(std::vector<engine::EffectItem>{});
  const auto mixes =
      settled(api.qxrootApiEffectMixEffectMixList()).value_or(std::vector<engine::EffectMixItem>{});
  const auto schemes = settled(api.qxrootApiEffectColorEffectColorSchemeReadAll())
                           .value_or(std::vector<engine::EffectColorScheme>{});
  // These guard the front() calls further down. A failed ASSERT returns from this function only,
  // leaving the store partly filled and the caller running.
  ASSERT_FALSE(effects.empty());
  ASSERT_FALSE(mixes.empty());
  ASSERT_FALSE(schemes.empty());

  // The list gives items, not whole effects, so the first one is read in full to serve as the
  // template.
  const std::optional<engine::Effect> starterEffect =
      settled(api.qxrootApiEffectEffectRead(effects.front().id));
  ASSERT_TRUE(starterEffect);
  for (const QString& name : kGalleryEffectNames) {
    // Each copy takes the id of a newly created effect. With the starter's id kept, all ten writes
    // would go to that one id instead of adding ten effects.
    const engine::Effect fresh = api.qxrootApiEffectEffectCreate();
    EXPECT_TRUE(
        settled(api.qxrootApiEffectEffectWrite(starterEffect->copyWith({.id = fresh.id(), .name = name}))));
  }
  const std::optional<engine::EffectMix> starterMix =
      settled(api.qxrootApiEffectMixEffectMixRead(mixes.front().id));
  ASSERT_TRUE(starterMix);
  for (const QString& name : kGalleryMixNames) {
    const engine::EffectMix fresh = api.qxrootApiEffectMixEffectMixCreate();
    EXPECT_TRUE(settled(
        api.qxrootApiEffectMixEffectMixWrite(starterMix->copyWith({.id = fresh.id(), .name = name}))));
  }
  // The schemes were read whole, so the first serves as the template without a second read.
  for (const QString& name : kGallerySchemeNames) {
    const engine::EffectColorScheme fresh = api.qxrootApiEffectColorEffectColorSchemeCreate();
    EXPECT_TRUE(settled(api.qxrootApiEffectColorEffectColorSchemeWrite(
        schemes.front().copyWith({.id = fresh.id(), .name = name}))));
  }

  storeGalleryDevices(api);
  const std::vector<engine::Fixture> fixtures = storeGalleryFixtures(api);
  for (const char* name : {"Evening Glow", "Dance Floor", "Reading Light", "Movie Night"}) {
    std::optional<engine::Scene> scene =
        settled(api.qxrootApiSceneSceneCreate(QString::fromUtf8(name), schemes.front()));
    ASSERT_TRUE(scene);
    engine::OrderedMap<engine::FixtureState> states;
    engine::OrderedMap<engine::EffectMix> sceneMixes;
    // Each scene gets its own mix for each fixture, so four scenes and three fixtures make twelve
    // mixes with separate ids. The state names its mix by id, and both maps use the fixture's id
    // as key, so the two entries must be added together.
    for (const engine::Fixture& fixture : fixtures) {
      const engine::EffectMix own = starterMix->copyWith({.id = api.qxrootApiEffectMixEffectMixCreate().id(),
                                                          .sceneId = scene->id(),
                                                          .fixtureId = fixture.id});
      states.emplace_back(fixture.id, engine::FixtureState{own.id(), 1.0, true});
      sceneMixes.emplace_back(fixture.id, own);
    }
    // The scene's mixes are handed over inside the scene, not through the mix write used for the
    // library above.
    EXPECT_TRUE(settled(
        api.qxrootApiSceneSceneWrite(scene->copyWith({.fixtures = states, .effectMixes = sceneMixes}))));
  }

  const auto inputs =
      settled(api.qxrootApiAudioAudioDeviceList()).value_or(std::vector<engine::AudioConfig>{});
  ASSERT_FALSE(inputs.empty());
  EXPECT_TRUE(settled(api.qxrootApiAudioSetAudioDevice(inputs.front())));
  const auto ports =
      settled(api.qxrootApiMidiMidiPortIdAvailable()).value_or(std::vector<engine::MidiPortId>{});
  // Unlike the audio inputs, no ports at all is accepted: the loop then does nothing.
  for (const engine::MidiPortId& port : ports) EXPECT_TRUE(settled(api.qxrootApiMidiMidiPortIdConnect(port)));
}

}  // namespace glowmere::testing
