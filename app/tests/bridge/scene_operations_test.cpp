/*
 * Takes effect mixes and scenes across the bridge by two routes: echo passes an encoded wire
 * struct through and back for decoding, and the API calls store, list, copy and activate values.
 * The fixture's helpers build the shared material, so several tests start from the same two-layer
 * mix. A separate test without the fixture calls the wrappers while no bridge is initialised and
 * expects them to fail.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <utility>
#include <vector>

#include "bridge/api/app_events.h"
#include "bridge/api/effect.h"
#include "bridge/api/effect_mix_api.h"
#include "bridge/api/scene_api.h"
#include "bridge/api/transform_api.h"
#include "bridge/engine_module_fixture.h"

// Effect mixes and scenes through the bridge and the stand-in: the whole nesting of a scene
// crosses both ways unchanged, and a stored scene is copied, reordered and played.
namespace glowmere::engine {
namespace {

class SceneOperations : public testing::EngineModuleTest {
 protected:
  // A layer with an embedded effect and its parameters and two transforms of the engine's.
  Layer effectLayer() {
    // The three parameters carry a number with its limits, a color and a boolean, so differing
    // payloads cross in one list.
    const Effect effect(
        QStringLiteral("copy-1"), QStringLiteral("library-1"), QStringLiteral("Glow"), EffectRuntime::wgsl,
        QStringLiteral("fn render() {}"),
        {EffectParameter::float_(QStringLiteral("speed"), 0.25, 0.0, 1.0),
         EffectParameter::color(QStringLiteral("tint"), EffectColor::rgbColor(RgbColor{1, 2, 3})),
         EffectParameter::boolean(QStringLiteral("mirror"), true)});
    LayerTransform band = await(api().qxrootApiTransformLayerTransformCreate(
        api().qxrootApiTransformCurveParametersFromType(CurveType::bandPass)));
    // This transform gets a binding with an option inside it and a target, while the custom one
    // stays as the engine made it. The layer so holds a changed and an unchanged transform.
    band = band.copyWith({.binding = Binding::eqMidLow(EqBindingOption::average2), .target = Target::hue});
    const LayerTransform custom =
        await(api().qxrootApiTransformLayerTransformCreate(CurveParameters::custom()));
    return Layer(QStringLiteral("Glow"), effect, {band, custom}, Blend::screen);
  }

  // The engine's blank mix given two layers: one running an effect, one empty.
  EffectMix twoLayerMix() {
    // The id stays the one the engine gave, as copyWith replaces just the name and the layers.
    // Tests can therefore store the mix and find it again by id.
    const EffectMix blank = api().qxrootApiEffectMixEffectMixCreate();
    const Layer empty = await(api().qxrootApiEffectMixLayerCreate());
    return blank.copyWith(
        {.name = QStringLiteral("Two layers"), .layers = std::vector<Layer>{effectLayer(), empty}});
  }

  // Made without the engine and equal on each call, so tests can ask for it again instead of
  // sharing one.
  static EffectColorScheme scheme() {
    return EffectColorScheme(
        QStringLiteral("scheme-1"), QStringLiteral("Warm"),
        {{ColorRole::primary, RgbColor{255, 64, 0}}, {ColorRole::wash, RgbColor{0, 0, 40}}});
  }

  // Keeps the ids in the order the engine lists them, which is what the reordering test compares.
  std::vector<std::int64_t> listedIds() {
    std::vector<std::int64_t> ids;
    for (const SceneItem& item : await(api().qxrootApiSceneSceneList())) {
      ids.push_back(item.id);
    }
    return ids;
  }
};

TEST_F(SceneOperations, TheDeepestNestingCrossesTheBridgeAndComesBackEqual) {
  Scene scene = await(api().qxrootApiSceneSceneCreate(QStringLiteral("Nesting"), scheme()));
  // The call leaves its argument alone and returns the changed scene. Without the assignment the
  // next step would work on a scene that has no fixture.
  scene = await(api().qxrootApiSceneSceneAddFixture(scene, QStringLiteral("strip-1")));
  scene =
      await(api().qxrootApiSceneSceneUpdateFixtureEffectMix(scene, QStringLiteral("strip-1"), twoLayerMix()));

  // Equality is checked by two routes: first the encoded box echoed back, then the scene written
  // and read by its id.
  EXPECT_EQ(
      dco_decode_scene(echo(LUMEN_WIRE_BOX_SCENE, cst_encode_box_autoadd_scene(api().platform(), scene))),
      scene);
  awaitDone(api().qxrootApiSceneSceneWrite(scene));
  EXPECT_EQ(await(api().qxrootApiSceneSceneRead(scene.id())), scene);

  // The links must agree in both directions: the mix names its scene and fixture, and the
  // fixture's state names the mix. twoLayerMix sets neither the scene id nor the fixture id, so
  // they have to be filled in when the mix is put into the scene.
  const EffectMix& mix = scene.effectMixes().front().second;
  EXPECT_EQ(mix.sceneId(), scene.id());
  EXPECT_EQ(mix.fixtureId(), QStringLiteral("strip-1"));
  EXPECT_EQ(scene.fixtures().front().second.effectMixId, mix.id());
}

TEST_F(SceneOperations, LibraryMixesAreStoredCopiedListedAndExported) {
  const EffectMix mix = twoLayerMix();
  awaitDone(api().qxrootApiEffectMixEffectMixWrite(mix));
  EXPECT_EQ(await(api().qxrootApiEffectMixEffectMixRead(mix.id())), mix);

  const EffectMix copy = api().qxrootApiEffectMixEffectMixDuplicate(mix);
  EXPECT_NE(copy.id(), mix.id());
  // Putting the old id back must make the two equal, which proves that the id is the one thing the
  // duplicate changes.
  EXPECT_EQ(copy.copyWith({.id = mix.id()}), mix);

  const std::vector<EffectMixItem> items = await(api().qxrootApiEffectMixEffectMixList());
  // One item is expected because the duplicate was not written.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, mix.id());
  EXPECT_EQ(
      dco_decode_effect_mix_item(echo(LUMEN_WIRE_BOX_EFFECT_MIX_ITEM,
                                      cst_encode_box_autoadd_effect_mix_item(api().platform(), items[0]))),
      items[0]);

  const QString file = data_.filePath(QStringLiteral("two.gmmix"));
  awaitDone(api().qxrootApiEffectMixEffectMixWriteToFile(mix, file));
  EXPECT_EQ(await(api().qxrootApiEffectMixEffectMixReadFromFile(file)), mix);

  awaitDone(api().qxrootApiEffectMixEffectMixDeleteById(mix.id()));
  // awaitTask hands the failure back as a value, so its type can be checked.
  const auto missing = testing::awaitTask(api().qxrootApiEffectMixEffectMixRead(mix.id()));
  EXPECT_TRUE(testing::holds<EngineException>(missing.failure));
}

TEST_F(SceneOperations, AbsentValuesCrossAsNullPointersAndPresentOnesAsBoxes) {
  const Layer bare(QStringLiteral("Bare"), std::nullopt, {}, Blend::darken);
  const EffectMix library(QStringLiteral("m"), QStringLiteral("Library"), {bare}, std::nullopt, std::nullopt);
  wire_cst_effect_mix* encoded = cst_encode_box_autoadd_effect_mix(api().platform(), library);
  EXPECT_EQ(encoded->scene_id, nullptr);
  EXPECT_EQ(encoded->fixture_id, nullptr);
  ASSERT_EQ(encoded->layers->len, 1);
  EXPECT_EQ(encoded->layers->ptr[0].effect, nullptr);
  // A blend crosses as a plain number, which is 6 for darken.
  EXPECT_EQ(encoded->layers->ptr[0].blend, 6);
  EXPECT_EQ(dco_decode_effect_mix(echo(LUMEN_WIRE_BOX_EFFECT_MIX, encoded)), library);

  // Zero, an empty string and an empty list are values that are present, so the ids must become
  // non-null boxes and the list one of length 0. Encoding them as null would turn "scene 0" into
  // "no scene". The fixture's state below leaves its mix id absent for contrast.
  const EffectMix held =
      library.copyWith({.layers = std::vector<Layer>{}, .sceneId = 0, .fixtureId = QString()});
  const Scene scene(0, QString(), {{QStringLiteral("f"), FixtureState{std::nullopt, 0.1, false}}},
                    {{QStringLiteral("f"), held}}, scheme());
  wire_cst_scene* wire = cst_encode_box_autoadd_scene(api().platform(), scene);
  EXPECT_EQ(wire->fixtures->ptr[0].field1.effect_mix_id, nullptr);
  EXPECT_EQ(wire->fixtures->ptr[0].field1.brightness, 0.1F);
  EXPECT_FALSE(wire->fixtures->ptr[0].field1.is_on);
  // This refers into the encoded scene, and the test reads it before wire is passed to echo.
  const wire_cst_effect_mix& held_wire = wire->effect_mixes->ptr[0].field1;
  ASSERT_NE(held_wire.scene_id, nullptr);
  EXPECT_EQ(*held_wire.scene_id, 0);
  ASSERT_NE(held_wire.fixture_id, nullptr);
  EXPECT_EQ(held_wire.fixture_id->len, 0);
  EXPECT_EQ(held_wire.layers->len, 0);

  const Scene back = dco_decode_scene(echo(LUMEN_WIRE_BOX_SCENE, wire));
  // The wire holds brightness as a float, and 0.1 has no exact binary form. It therefore comes
  // back as about 0.10000000149 instead of the double 0.1, and comparing the whole scene below
  // needs that value put into the original first.
  EXPECT_EQ(back.fixtures().front().second.brightness, static_cast<double>(0.1F));
  EXPECT_EQ(back, scene.copyWith({.fixtures = OrderedMap<FixtureState>{
                                      {QStringLiteral("f"), FixtureState{std::nullopt, 0.1F, false}}}}));
}

// A scene with a fixture and a two-layer mix is stored, copied, reordered and activated, and the
// activation arrives once on the app-event stream.
TEST_F(SceneOperations, AStoredSceneIsCopiedReorderedAndActivated) {
  std::vector<AppEvent> events;
  // Listening starts before the first scene is created, so an event sent too early would also be
  // collected and make the final comparison fail.
  StreamSubscription subscription = api().qxrootApiAppEventsCreateAppEventStream().listen(
      testing::kTestListener, [&events](AppEvent event) { events.push_back(std::move(event)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << testing::failureMessage(error).toStdString(); });

  Scene scene = await(api().qxrootApiSceneSceneCreate(QStringLiteral("Opening"), scheme()));
  scene = await(api().qxrootApiSceneSceneAddFixture(scene, QStringLiteral("strip-1")));
  scene =
      await(api().qxrootApiSceneSceneUpdateFixtureEffectMix(scene, QStringLiteral("strip-1"), twoLayerMix()));
  awaitDone(api().qxrootApiSceneSceneWrite(scene));

  const Scene copy = await(api().qxrootApiSceneSceneDuplicate(scene, QStringLiteral("Opening (copy)")));
  EXPECT_NE(copy.id(), scene.id());
  EXPECT_EQ(copy.name(), QStringLiteral("Opening (copy)"));
  // Written like the original, before two ids are expected in the list.
  awaitDone(api().qxrootApiSceneSceneWrite(copy));
  awaitDone(api().qxrootApiSceneSceneLoad(copy));

  std::vector<std::int64_t> ids = listedIds();
  ASSERT_EQ(ids.size(), 2u);
  // Reversing makes the requested order differ from the present one, so a reorder that did nothing
  // would be noticed. With two scenes [scene, copy] becomes [copy, scene], and the check on the
  // front id also shows that the copy was listed last before.
  std::reverse(ids.begin(), ids.end());
  awaitDone(api().qxrootApiSceneSceneReorder(ids));
  EXPECT_EQ(listedIds(), ids);
  EXPECT_EQ(ids.front(), copy.id());

  awaitDone(api().qxrootApiSceneSceneActivateById(copy.id()));
  EXPECT_EQ(await(api().qxrootApiSceneSceneActiveSceneId()), copy.id());

  ASSERT_TRUE(testing::spinUntil([&events] { return !events.empty(); }));
  // One more round trip, so a second event would have arrived by now.
  await(api().qxrootApiSceneSceneList());
  // Comparing the whole vector checks the number of events along with the content.
  EXPECT_EQ(events, std::vector<AppEvent>{AppEvent::sceneChanged(copy.id())});
  subscription.cancel();
}

// Each test runs in a process of its own, where nothing has initialised the process's bridge.
TEST(MixSceneTransformWrappers, FailAtOnceBeforeTheBridgeIsInitialised) {
  // These values come from plain constructors, which must work without a bridge. Just the calls in
  // the table need one.
  const Curve curve;
  const EffectMix mix(QStringLiteral("m"), QStringLiteral("n"), {}, std::nullopt, std::nullopt);
  const Scene scene(1, QStringLiteral("s"), {}, {}, EffectColorScheme(QString(), QString(), {}));
  const QString id = QStringLiteral("x");
  // The lambdas drop whatever the wrappers return, so a failure kept inside a task would go
  // unseen. Each wrapper has to throw from the call itself.
  testing::expectNotInitialised({
      {"Curve.fromParameters", [] { Curve::fromParameters(CurveParameters::custom()); }},
      {"Curve.interpolate", [&] { curve.interpolate(0.0, 1.0, 100); }},
      {"CurveParameters.curveType", [] { CurveParameters::custom().curveType(); }},
      {"CurveParameters.fromType", [] { CurveParameters::fromType(CurveType::custom); }},
      {"LayerTransform.create", [] { LayerTransform::create(CurveParameters::custom()); }},
      {"EffectMix.create", [] { EffectMix::create(); }},
      {"EffectMix.deleteById", [&] { EffectMix::deleteById(id); }},
      {"EffectMix.duplicate", [&] { mix.duplicate(); }},
      {"EffectMixItem.toJson", [] { EffectMixItem{}.toJson(); }},
      {"EffectMix.list", [] { EffectMix::list(); }},
      {"EffectMix.read", [&] { EffectMix::read(id); }},
      {"EffectMix.readFromFile", [&] { EffectMix::readFromFile(id); }},
      {"EffectMix.toJson", [&] { mix.toJson(); }},
      {"EffectMix.write", [&] { mix.write(); }},
      {"EffectMix.writeToFile", [&] { mix.writeToFile(id); }},
      {"Layer.create", [] { Layer::create(); }},
      {"Scene.list", [] { Scene::list(); }},
      {"Scene.read", [] { Scene::read(1); }},
      {"Scene.create", [&] { Scene::create(id, scene.colorScheme()); }},
      {"Scene.activateById", [] { Scene::activateById(1); }},
      {"Scene.activeSceneId", [] { Scene::activeSceneId(); }},
      {"Scene.reorder", [] { Scene::reorder({1}); }},
      {"Scene.write", [&] { scene.write(); }},
      {"Scene.delete", [&] { scene.delete_(); }},
      {"Scene.duplicate", [&] { scene.duplicate(id); }},
      {"Scene.addFixture", [&] { scene.addFixture(id); }},
      {"Scene.removeFixture", [&] { scene.removeFixture(id); }},
      {"Scene.updateFixtureEffectMix", [&] { scene.updateFixtureEffectMix(id, mix); }},
      {"Scene.load", [&] { scene.load(); }},
      {"Scene.run", [&] { scene.run(); }},
  });
}

TEST_F(SceneOperations, UpdatingALibraryEffectRefreshesItsCopyInAStoredMix) {
  const Effect library = api().qxrootApiEffectEffectCreate();
  awaitDone(api().qxrootApiEffectEffectWrite(library));
  // The layer holds this embedded copy, not the library effect. The mix is stored before the
  // library effect changes, so its copy is out of date until the update call runs.
  const Effect copy = await(api().qxrootApiEffectEffectEmbed(library));
  const EffectMix blank = twoLayerMix();
  std::vector<Layer> layers = blank.layers();
  layers.front() = layers.front().copyWith({.effect = copy});
  const EffectMix mix = blank.copyWith({.layers = layers});
  awaitDone(api().qxrootApiEffectMixEffectMixWrite(mix));

  // One added newline is enough to tell the new source from the old.
  const Effect changed = library.copyWith({.source = library.source() + QStringLiteral("\n")});
  awaitDone(api().qxrootApiEffectEffectWrite(changed));
  const auto [scenes, mixes] = await(api().qxrootApiEffectEffectUpdateEmbeddedInstances(changed));

  // The pair counts changed scenes first and mixes second. No scene was written and one stored mix
  // holds a copy, hence 0 and 1.
  EXPECT_EQ(scenes, 0);
  EXPECT_EQ(mixes, 1);
  const EffectMix stored = await(api().qxrootApiEffectMixEffectMixRead(mix.id()));
  ASSERT_TRUE(stored.layers().front().effect().has_value());
  EXPECT_EQ(stored.layers().front().effect()->source(), changed.source());
}

}  // namespace
}  // namespace glowmere::engine
