/*
 * Tests how SceneModule edits, stores, orders and plays scenes, and how the SQL store keeps the
 * active id. Editing calls take a Scene and return a changed one; a scene reaches the store
 * through write, while run plays a value that need not be stored. Most tests share a fixture with
 * an in-memory store and a list of the ids the module announces as changed. Restarts are played by
 * building another module on the same store, or by reopening the database.
 */
#include "engine/scene_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/effect_color.h"
#include "engine/effect_mix_module.h"
#include "engine/engine_failure.h"
#include "engine/scene_messages.h"
#include "engine/scene_sql_store.h"
#include "memory_mix_scene_stores.h"
#include "store/store.h"

namespace lumen {
namespace {

class SceneModuleTest : public ::testing::Test {
 protected:
  // Reads the order through the module's list, not from the store directly.
  std::vector<std::int64_t> storedOrder() {
    std::vector<std::int64_t> ids;
    for (const SceneItem& item : scenes.list()) {
      ids.push_back(item.id);
    }
    return ids;
  }

  // Creates and writes count scenes and returns their ids in order. The write is needed because
  // create does not store the scene.
  std::vector<std::int64_t> storeScenes(int count) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < count; ++i) {
      const Scene scene =
          scenes.create("Scene " + std::to_string(i), EffectColorScheme{"s", "Scheme", defaultRoles()});
      scenes.write(scene);
      ids.push_back(scene.id);
    }
    return ids;
  }

  // The module keeps using the store, the transactions and the list of changes, so these are
  // declared before it and destroyed after it.
  testing::MemorySceneStore store;
  testing::MemoryTransactions transactions;
  std::vector<std::int64_t> changes;
  SceneModule scenes{store, transactions, [this](std::int64_t id) { changes.push_back(id); }};
};

TEST_F(SceneModuleTest, ReorderKeepsEveryScene) {
  struct Row {
    std::string name;
    std::vector<int> request;  // positions into the stored ids; -1 an id of no scene
    std::vector<int> expected;
  };
  const std::vector<Row> rows = {
      {"permutation", {3, 0, 2, 1}, {3, 0, 2, 1}},
      {"identity", {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"partial list keeps the rest after it", {2}, {2, 0, 1, 3}},
      {"unknown and repeated ids passed over", {1, -1, 1, 0}, {1, 0, 2, 3}},
      {"empty list", {}, {0, 1, 2, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh store and module for each row, so that no order is carried over from the row before.
    testing::MemorySceneStore fresh;
    SceneModule module(fresh, transactions, [](std::int64_t) {});
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 4; ++i) {
      Scene scene = module.create("S", EffectColorScheme{});
      module.write(scene);
      ids.push_back(scene.id);
    }
    std::vector<std::int64_t> request;
    for (int position : row.request) {
      // Turns positions into real ids, with 999 for -1. The row {1, -1, 1, 0} asks for the second
      // scene, an unknown one, the second again and the first; the module must skip the unknown
      // and the repeat and append the rest, giving {1, 0, 2, 3}.
      request.push_back(position < 0 ? 999 : ids[static_cast<std::size_t>(position)]);
    }
    // The module has to complete the request itself: the memory store's setOrder drops scenes it
    // is not given and cannot look up unknown ids.
    module.reorder(request);

    std::vector<std::int64_t> expected;
    for (int position : row.expected) {
      expected.push_back(ids[static_cast<std::size_t>(position)]);
    }
    std::vector<std::int64_t> listed;
    for (const SceneItem& item : module.list()) {
      listed.push_back(item.id);
    }
    EXPECT_EQ(listed, expected);
  }
}

TEST_F(SceneModuleTest, ActivatingEmitsOneChangeWithTheIdAndUnknownIdsFailSilently) {
  const std::vector<std::int64_t> ids = storeScenes(2);
  EXPECT_EQ(scenes.activeSceneId(), std::nullopt);

  scenes.activateById(ids[1]);

  EXPECT_EQ(changes, std::vector<std::int64_t>{ids[1]});
  EXPECT_EQ(scenes.activeSceneId(), ids[1]);
  // Written as try and catch so that the message can be compared too; ADD_FAILURE reports the case
  // where nothing is thrown.
  try {
    scenes.activateById(12345);
    ADD_FAILURE() << "activated";
  } catch (const EngineFailure& failure) {
    EXPECT_EQ(failure.what(), messages::noSuchScene(12345));
  }
  // The failed call must neither announce a change nor disturb the scene that was active before.
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(scenes.activeSceneId(), ids[1]);
}

TEST_F(SceneModuleTest, RunPlaysAnUnsavedValueAndLoadOnlyReplacesTheActiveScene) {
  const std::vector<std::int64_t> ids = storeScenes(2);
  // Holds one fixture more than the stored scene, so playing() shows which of the two versions is
  // in use.
  Scene edited = scenes.addFixture(scenes.read(ids[0]), "strip-1");

  scenes.run(edited);
  EXPECT_EQ(scenes.playing(), edited);
  EXPECT_EQ(scenes.activeSceneId(), ids[0]);
  EXPECT_EQ(scenes.read(ids[0]).fixtures.size(), 0u);

  // This scene is not the active one, so load passes it over and announces nothing.
  scenes.load(scenes.read(ids[1]));
  EXPECT_EQ(scenes.playing(), edited);
  scenes.load(scenes.read(ids[0]));
  EXPECT_EQ(scenes.playing(), scenes.read(ids[0]));
  // One entry comes from run and one from the second load; the ignored load adds none.
  EXPECT_EQ(changes, (std::vector<std::int64_t>{ids[0], ids[0]}));

  // Removing the active scene also ends its being active, so the id does not point at a scene that
  // is gone.
  scenes.remove(scenes.read(ids[0]));
  EXPECT_EQ(scenes.activeSceneId(), std::nullopt);
  EXPECT_EQ(storedOrder(), std::vector<std::int64_t>{ids[1]});
}

TEST_F(SceneModuleTest, AfterARestartTheActiveSceneStillPlaysInItsStoredVersion) {
  const std::vector<std::int64_t> ids = storeScenes(2);
  scenes.activateById(ids[0]);
  // The extra fixture is in the played value but was not written. What outlives the module is the
  // active id, so the restarted one plays the stored scene without strip-1.
  scenes.run(scenes.addFixture(scenes.read(ids[1]), "strip-1"));
  {
    SceneModule restarted{store, transactions, [](std::int64_t) {}};
    EXPECT_EQ(restarted.activeSceneId(), ids[1]);
    EXPECT_EQ(restarted.playing(), scenes.read(ids[1]));
    restarted.remove(restarted.read(ids[1]));
  }
  // The active scene was deleted: nothing plays after the next restart.
  SceneModule again{store, transactions, [](std::int64_t) {}};
  EXPECT_EQ(again.activeSceneId(), std::nullopt);
  EXPECT_EQ(again.playing(), std::nullopt);
}

// Each block closes its Store before the next one opens, so the id read back must come from the
// database and not from memory. It runs through none, 7, 9 and none again: a second id replaces
// the first, and nullopt clears it.
TEST(SqlSceneStoreActiveId, IsKeptInTheDatabaseAcrossOpenings) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "scene-active-id";
  // Leftovers of an earlier run would make the first activeId() return a value instead of nullopt.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Must be set before the first Store is constructed, so that the database is created in the test
  // folder.
  setenv("LUMEN_DATA_DIR", folder.c_str(), 1);
  {
    Store database;
    SqlSceneStore scenes(database);
    EXPECT_EQ(scenes.activeId(), std::nullopt);
    scenes.setActiveId(7);
    scenes.setActiveId(9);
  }
  {
    Store database;
    SqlSceneStore scenes(database);
    EXPECT_EQ(scenes.activeId(), 9);
    scenes.setActiveId(std::nullopt);
  }
  Store database;
  EXPECT_EQ(SqlSceneStore(database).activeId(), std::nullopt);
  unsetenv("LUMEN_DATA_DIR");
  std::filesystem::remove_all(folder);
}

TEST_F(SceneModuleTest, FixturesAndTheirMixesAreEditedOnValues) {
  const Scene created = scenes.create("Stage", EffectColorScheme{});
  Scene scene = scenes.addFixture(scenes.addFixture(created, "a"), "b");
  // Adding a fixture the scene already has changes nothing, so two remain.
  scene = scenes.addFixture(scene, "a");
  ASSERT_EQ(scene.fixtures.size(), 2u);
  EXPECT_EQ(scene.fixtures[0].second, FixtureState{});

  const EffectMix mix = EffectMixModule::create();
  // Ties the mix to its place: the copy in the scene gets the scene's and the fixture's id, and
  // the fixture's state points to the mix. A fixture that is not in the scene is refused.
  scene = scenes.updateFixtureEffectMix(scene, "b", mix);
  ASSERT_EQ(scene.effectMixes.size(), 1u);
  EXPECT_EQ(scene.effectMixes[0].second.sceneId, created.id);
  EXPECT_EQ(scene.effectMixes[0].second.fixtureId, "b");
  EXPECT_EQ(scene.fixtures[1].second.effectMixId, mix.id);
  EXPECT_THROW(scenes.updateFixtureEffectMix(scene, "c", mix), EngineFailure);

  const Scene copy = scenes.duplicate(scene, "Copy");
  EXPECT_NE(copy.id, scene.id);
  // The mixes inside a copy must name the copy, not the scene they were duplicated from.
  EXPECT_EQ(copy.effectMixes[0].second.sceneId, copy.id);

  scene = scenes.removeFixture(scene, "b");
  EXPECT_EQ(scene.fixtures.size(), 1u);
  // The fixture's mix goes with it, so no mix is left behind for a fixture that is gone.
  EXPECT_TRUE(scene.effectMixes.empty());
  // None of these edits wrote anything; create and duplicate return unsaved values as well.
  EXPECT_TRUE(store.all().empty());
}

// The library version that embedded copies refer to by the id lib-1. The numbers of a
// FloatParameter are its value, minimum and maximum.
Effect libraryEffect() {
  return Effect{
      "lib-1",          std::nullopt,
      "Pulse",          EffectRuntime::wgsl,
      "fn render() {}", {FloatParameter{"speed", 0.5F, 0.0F, 1.0F}, BooleanParameter{"mirror", false}}};
}

// Puts the copy into the layer a new mix starts with and adds a second layer whose effect belongs
// to lib-2, which an update of lib-1 must leave alone.
EffectMix mixHolding(const Effect& copy) {
  EffectMix mix = EffectMixModule::create();
  mix.layers[0].effect = copy;
  mix.layers.push_back(
      Layer{"untouched", Effect{"other", "lib-2", "Other", EffectRuntime::wgsl, "", {}}, {}, Blend::add});
  return mix;
}

TEST_F(SceneModuleTest, ADeletedFixtureLeavesEveryStoredSceneAndWhatPlays) {
  Scene uses = scenes.addFixture(scenes.addFixture(scenes.create("Uses", {}), "gone"), "kept");
  uses = scenes.updateFixtureEffectMix(uses, "gone", EffectMixModule::create());
  const Scene other = scenes.addFixture(scenes.create("Other", {}), "kept");
  scenes.write(uses);
  scenes.write(other);
  scenes.run(uses);
  // Forgets the change announced by run, so that what follows counts the removal alone.
  changes.clear();

  // The result lists the scenes that were changed, so Other, which lacks the fixture, is missing
  // from it.
  EXPECT_EQ(scenes.removeFixtureEverywhere("gone"), (std::vector<SceneItem>{SceneItem{uses.id, "Uses"}}));
  const Scene expected = SceneModule::removeFixture(uses, "gone");
  EXPECT_EQ(scenes.read(uses.id), expected);
  EXPECT_EQ(scenes.read(other.id), other);
  EXPECT_EQ(scenes.playing(), expected);
  // The scene changes both in the store and in what plays, yet one change is announced.
  EXPECT_EQ(changes, std::vector<std::int64_t>{uses.id});

  // A fixture that no scene uses changes nothing.
  EXPECT_TRUE(scenes.removeFixtureEverywhere("stranger").empty());
  EXPECT_EQ(changes.size(), 1U);
}

TEST_F(SceneModuleTest, UpdatingAnEmbeddedEffectChangesItsCopiesInStoredMixesAndScenes) {
  testing::MemoryEffectMixStore mix_store;
  EffectMixModule mixes(mix_store, [] { return std::int64_t{1}; });
  Effect copy = libraryEffect();
  copy.id = "copy-1";
  copy.embeddedFrom = "lib-1";
  // Both values differ from the library's, so the test can tell a value that was carried over from
  // one that was reset.
  copy.parameters = {FloatParameter{"speed", 0.9F, 0.0F, 1.0F}, BooleanParameter{"mirror", true}};
  const EffectMix stored_mix = mixHolding(copy);
  mixes.write(stored_mix);
  Scene scene =
      scenes.updateFixtureEffectMix(scenes.addFixture(scenes.create("S", {}), "f"), "f", mixHolding(copy));
  scenes.write(scene);
  scenes.run(scene);

  Effect library = libraryEffect();
  library.source = "fn render() { return 1; }";
  // The range of speed shrinks to 0.5 and mirror turns from a boolean into an integer. The copy's
  // 0.9 is therefore cut to 0.5, not replaced by the library's 0.1, while mirror cannot keep true
  // and takes the new value 1.
  library.parameters = {FloatParameter{"speed", 0.1F, 0.0F, 0.5F}, IntegerParameter{"mirror", 1, 0, 2}};

  EXPECT_EQ(mixes.updateEmbeddedInstances(library), 1);
  EXPECT_EQ(scenes.updateEmbeddedInstances(library), 1);

  const Effect in_mix = *mixes.read(stored_mix.id).layers[0].effect;
  const Effect in_scene = *scenes.read(scene.id).effectMixes[0].second.layers[0].effect;
  // Checks the stored mix, the stored scene and the playing scene alike; the copies keep their own
  // id and their link to the library effect.
  for (const Effect& updated :
       {in_mix, in_scene, *scenes.playing()->effectMixes[0].second.layers[0].effect}) {
    EXPECT_EQ(updated.id, "copy-1");
    EXPECT_EQ(updated.embeddedFrom, "lib-1");
    EXPECT_EQ(updated.source, library.source);
    // The value is carried over into the new range; a parameter of another kind takes the new one.
    EXPECT_EQ(updated.parameters, (std::vector<EffectParameter>{FloatParameter{"speed", 0.5F, 0.0F, 0.5F},
                                                                IntegerParameter{"mirror", 1, 0, 2}}));
  }
  EXPECT_EQ(mixes.read(stored_mix.id).layers[1], stored_mix.layers[1]);
  // The copies already match the library effect, so a second update finds nothing to change.
  EXPECT_EQ(mixes.updateEmbeddedInstances(library), 0);
}

}  // namespace
}  // namespace lumen
