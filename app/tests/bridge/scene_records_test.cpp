/*
 * Decodes replies built by hand into scenes, mixes and layers, then checks how the resulting
 * values compare, hash and print, with no engine involved. The builders nest: sceneReply takes
 * fixture and mix pairs, and mixReply takes layers. They give each record as a list in field order
 * whose length the decoder checks, so a change to a record's fields has to be made in its builder
 * and in the expected lengths too.
 */
#include <gtest/gtest.h>

#include "bridge/api/scene.h"
#include "bridge/dco_decode.h"
#include "bridge/reply_builders.h"

namespace glowmere::engine {
namespace {

using testing::integer;
using testing::list;
using testing::null;
using testing::real;
using testing::text;

WireValue schemeReply() {
  // A map travels as a list of pairs. The single pair here has role 0 as its key and decodes to
  // ColorRole::primary with the color 255, 128, 0.
  return list({text("scheme-1"), text("Warm"),
               list({list({integer(0), list({integer(255), integer(128), integer(0)})})})});
}

WireValue stateReply(const char* mix_id, double brightness, bool on) {
  // A null mix_id becomes a null value, which decodes to no mix at all. The boolean is wrapped
  // directly because the reply builders offer no function for one.
  return list({mix_id == nullptr ? null() : text(mix_id), real(brightness), WireValue{on}});
}

WireValue layerReply(WireValue effect, std::int64_t blend) {
  return list({text("Base"), std::move(effect), list({}), integer(blend)});
}

WireValue mixReply(WireList layers, WireValue sceneId, WireValue fixtureId) {
  return list(
      {text("mix-1"), text("Pulse"), list(std::move(layers)), std::move(sceneId), std::move(fixtureId)});
}

WireValue sceneReply(WireList fixtures, WireList mixes) {
  return list(
      {integer(7), text("Opening"), list(std::move(fixtures)), list(std::move(mixes)), schemeReply()});
}

TEST(SceneDecoding, KeepsTheFirstPositionOfARepeatedFixtureWithItsLaterValue) {
  // The pairs arrive as a, b, a. The third overwrites the value at index 0 with brightness 0.25
  // and off instead of adding an entry, so two fixtures remain, in the order a, b.
  const Scene scene = dco_decode_scene(sceneReply(
      {list({text("a"), stateReply(nullptr, 0.5, true)}), list({text("b"), stateReply("mix-1", 1.0, false)}),
       list({text("a"), stateReply(nullptr, 0.25, false)})},
      {list({text("b"), mixReply({layerReply(null(), 6)}, integer(7), text("b"))})}));

  ASSERT_EQ(scene.fixtures().size(), 2u);
  EXPECT_EQ(scene.fixtures()[0].first, "a");
  EXPECT_EQ(scene.fixtures()[0].second, (FixtureState{std::nullopt, 0.25, false}));
  EXPECT_EQ(scene.fixtures()[1].second.effectMixId, QStringLiteral("mix-1"));
  ASSERT_EQ(scene.effectMixes().size(), 1u);
  const EffectMix& mix = scene.effectMixes()[0].second;
  EXPECT_EQ(mix.sceneId(), 7);
  EXPECT_EQ(mix.fixtureId(), QStringLiteral("b"));
  EXPECT_FALSE(mix.layers()[0].effect().has_value());
  EXPECT_EQ(mix.layers()[0].blend(), Blend::darken);
  EXPECT_EQ(scene.colorScheme().roles().at(ColorRole::primary), (RgbColor{255, 128, 0}));
}

TEST(SceneDecoding, MalformedRepliesFailWithTheirMessages) {
  // The length messages take the expected count first and the received one second, so a scene of
  // four gives (5, 4). Mixes and layers are tried both one short and one long. The last row sends
  // 7, the first number past 6, which is darken.
  testing::expectDecodingFailures({
      {"scene of four",
       [] {
         dco_decode_scene(list({integer(1), text("x"), list({}), list({})}));
       },
       messages::unexpectedArrLength(5, 4)},
      {"pair of three",
       [] {
         // The faulty pair sits inside a scene that is otherwise well formed, so the failure must
         // travel out through the scene decoder.
         dco_decode_scene(sceneReply({list({text("a"), stateReply(nullptr, 1.0, true), integer(0)})}, {}));
       },
       messages::expectedPair(3)},
      {"fixture state of two",
       [] {
         dco_decode_fixture_state(list({null(), real(1.0)}));
       },
       messages::unexpectedArrLength(3, 2)},
      {"scene item of three",
       [] {
         dco_decode_scene_item(list({integer(1), text("x"), text("y")}));
       },
       messages::unexpectedArrLength(2, 3)},
      {"mix of four",
       [] {
         dco_decode_effect_mix(list({text("m"), text("n"), list({}), null()}));
       },
       messages::unexpectedArrLength(5, 4)},
      {"mix of six",
       [] {
         dco_decode_effect_mix(list({text("m"), text("n"), list({}), null(), null(), null()}));
       },
       messages::unexpectedArrLength(5, 6)},
      {"layer of three",
       [] {
         dco_decode_layer(list({text("l"), null(), list({})}));
       },
       messages::unexpectedArrLength(4, 3)},
      {"layer of five",
       [] {
         dco_decode_layer(list({text("l"), null(), list({}), integer(0), integer(0)}));
       },
       messages::unexpectedArrLength(4, 5)},
      {"blend 7", [] { dco_decode_blend(integer(7)); }, messages::enumOutOfRange(7, 7)},
  });
}

TEST(SceneValues, MapsCompareAndHashWithoutTheirOrder) {
  const EffectColorScheme scheme = dco_decode_effect_color_scheme(schemeReply());
  const FixtureState on{std::nullopt, 1.0, true};
  const FixtureState off{QStringLiteral("m"), 0.5, false};
  const Scene forward(1, QStringLiteral("S"), {{QStringLiteral("a"), on}, {QStringLiteral("b"), off}}, {},
                      scheme);
  const Scene backward(1, QStringLiteral("S"), {{QStringLiteral("b"), off}, {QStringLiteral("a"), on}}, {},
                       scheme);

  EXPECT_EQ(forward, backward);
  // Equality ignores the order of the entries, so the hash must ignore it too. Otherwise two equal
  // scenes could land in different buckets of a hash table.
  EXPECT_EQ(qHash(forward), qHash(backward));
  EXPECT_NE(forward, forward.copyWith({.fixtures = OrderedMap<FixtureState>{{QStringLiteral("a"), on}}}));
  EXPECT_EQ(forward.copyWith({.name = QStringLiteral("T")}).name(), "T");

  // Just the beginning is compared, up to where the color scheme prints its own text. The fixtures
  // appear in the order they were given, and a whole number such as 1.0 keeps its decimal.
  EXPECT_TRUE(forward.toString().startsWith(
      "Scene(id: 1, name: S, fixtures: {a: FixtureState(effectMixId: null, brightness: 1.0, isOn: true), b: "
      "FixtureState(effectMixId: m, brightness: 0.5, isOn: false)}, effectMixes: {}, colorScheme: "));
  EXPECT_EQ((SceneItem{3, QStringLiteral("Intro")}).toString(), "SceneItem(id: 3, name: Intro)");
}

TEST(EffectMixValues, LayerOrderAndBlendCountAndTimesKeepTheirMicroseconds) {
  const Layer normal(QStringLiteral("A"), std::nullopt, {}, Blend::normal);
  const Layer add(QStringLiteral("A"), std::nullopt, {}, Blend::add);
  const EffectMix mix(QStringLiteral("m"), QStringLiteral("n"), {normal, add}, std::nullopt, std::nullopt);

  EXPECT_NE(normal, add);
  // Unlike the fixtures of a scene, layers count by position, so swapping two of them makes a
  // different mix.
  EXPECT_NE(mix, mix.copyWith({.layers = std::vector<Layer>{add, normal}}));
  // An empty change set copies the mix as it is, so both hashes must agree.
  EXPECT_EQ(qHash(mix), qHash(mix.copyWith({})));
  EXPECT_EQ(
      mix.toString(),
      "EffectMix(id: m, name: n, layers: [Layer(name: A, effect: null, transforms: [], blend: Blend.normal), "
      "Layer(name: A, effect: null, transforms: [], blend: Blend.add)], sceneId: null, fixtureId: null)");

  // Times cross as signed counts of microseconds since the epoch. The first ends in 457
  // microseconds, which rounding to milliseconds would lose, and -1 is the microsecond just before
  // the epoch.
  const EffectMixItem item =
      dco_decode_effect_mix_item(list({text("m"), text("n"), integer(1'700'000'000'123'457), integer(-1)}));
  EXPECT_EQ(item.firstTime.time_since_epoch().count(), 1'700'000'000'123'457);
  EXPECT_EQ(item.secondTime.time_since_epoch().count(), -1);
}

}  // namespace
}  // namespace glowmere::engine
