/*
 * Fires many engine calls without awaiting them and checks the final state and the announced
 * events against the order of the calls. The engine runs for the whole test. fire() starts a call
 * and keeps its task in pending_, and awaitFired() later collects the tasks and reports a failure.
 * Queries awaited in between must already reflect the calls fired before them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/api/app_events.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/fixture.h"
#include "bridge/api/fixture_api.h"
#include "bridge/api/scene_api.h"
#include "bridge/engine_module_fixture.h"

// The stand-in applies the calls of one module in the order they were made, and its multi-row
// changes are atomic: seen through the bridge, with calls fired without awaiting them.
namespace glowmere::engine {
namespace {

class EngineOrder : public testing::EngineModuleTest {
 protected:
  // Starts the task and keeps it, so that the call is made now and awaited later.
  template <typename T>
  void fire(QCoro::Task<T> task) {
    // A QCoro task starts running when it is created, so the call is already made here. The
    // wrapper gives tasks of different result types one type to store.
    pending_.push_back(finished(std::move(task)));
  }

  template <typename T>
  static QCoro::Task<int> finished(QCoro::Task<T> task) {
    // The result is dropped, but an exception is rethrown here and ends up in the wrapper task,
    // where awaitFired() finds it.
    co_await task;
    co_return 0;
  }

  void awaitFired() {
    for (QCoro::Task<int>& task : pending_) {
      const auto done = testing::awaitTask(std::move(task));
      ASSERT_FALSE(done.failure) << testing::failureMessage(done.failure).toStdString();
    }
    pending_.clear();
  }

  // The scene ids of the sceneChanged events from now on.
  StreamSubscription listenToSceneChanges(std::vector<std::int64_t>& announced) {
    // The list is captured by reference, so it must outlive the subscription. Callers declare it
    // first and cancel before comparing.
    return api().qxrootApiAppEventsCreateAppEventStream().listen(
        [&announced](AppEvent event) {
          if (const auto* changed = event.as<AppEvent_SceneChanged>()) {
            announced.push_back(changed->field0);
          }
        },
        [](const std::exception_ptr& error) {
          ADD_FAILURE() << testing::failureMessage(error).toStdString();
        });
  }

  static bool uses(const Scene& scene, const QString& fixture_id) {
    return std::any_of(scene.fixtures().begin(), scene.fixtures().end(),
                       [&fixture_id](const auto& entry) { return entry.first == fixture_id; });
  }

  std::vector<QCoro::Task<int>> pending_;
};

TEST_F(EngineOrder, TwoHundredUnawaitedRunsPlayTheLastOneAndAnnounceEveryOneInOrder) {
  const EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
  const Scene base = await(api().qxrootApiSceneSceneCreate(QStringLiteral("Run"), scheme));
  std::vector<std::int64_t> announced;
  StreamSubscription events = listenToSceneChanges(announced);

  std::vector<std::int64_t> sent;
  for (std::int64_t value = 1; value <= 200; ++value) {
    fire(api().qxrootApiSceneSceneRun(base.copyWith({.id = value})));
    sent.push_back(value);
  }
  // This query is made while the runs may still be pending. It must answer 200, because it was
  // called after the run with that id.
  EXPECT_EQ(await(api().qxrootApiSceneSceneActiveSceneId()), std::optional<std::int64_t>(200));
  awaitFired();
  // Waiting for at least 200 lets surplus events through to the comparison, which then fails on a
  // duplicate, a gap or a swap.
  ASSERT_TRUE(testing::spinUntil([&announced] { return announced.size() >= 200; }));
  events.cancel();
  EXPECT_EQ(announced, sent);
}

TEST_F(EngineOrder, AFixtureDeleteAndAConcurrentSceneWriteAreBothKept) {
  const Fixture fixture = api().qxrootApiFixtureFixtureCreate(QStringLiteral("Strip"));
  awaitDone(api().qxrootApiFixtureFixtureWrite(fixture));
  const EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
  std::vector<Scene> scenes;
  for (int i = 0; i < 40; ++i) {
    Scene scene = await(api().qxrootApiSceneSceneCreate(QStringLiteral("Scene %1").arg(i), scheme));
    scene = await(api().qxrootApiSceneSceneAddFixture(scene, fixture.id));
    scene = await(api().qxrootApiSceneSceneAddFixture(scene, QStringLiteral("other")));
    awaitDone(api().qxrootApiSceneSceneWrite(scene));
    scenes.push_back(scene);
  }
  // The scene that plays uses the fixture too.
  awaitDone(api().qxrootApiSceneSceneActivateById(scenes.front().id()));
  std::vector<std::int64_t> announced;
  StreamSubscription events = listenToSceneChanges(announced);
  ASSERT_FALSE(await(api().qxrootApiSceneSceneList()).empty());

  // While the fixture is deleted, the user saves the last scenes one after the other, each renamed
  // and without the fixture.
  std::vector<Scene> edited;
  // Takes scenes 20 to 39. The edits are prepared and awaited first, so that the writes below can
  // follow the delete without a pause.
  for (auto scene = scenes.end() - 20; scene != scenes.end(); ++scene) {
    const Scene without = await(api().qxrootApiSceneSceneRemoveFixture(*scene, fixture.id));
    edited.push_back(without.copyWith({.name = QStringLiteral("Renamed ") + scene->name()}));
  }
  // The delete also has to take the fixture out of the stored scenes. If it saved copies read
  // before the writes below, the new names would be lost.
  fire(api().qxrootApiFixtureFixtureDelete(fixture));
  for (const Scene& scene : edited) {
    fire(api().qxrootApiSceneSceneWrite(scene));
  }
  awaitFired();

  for (const Scene& scene : scenes) {
    const Scene stored = await(api().qxrootApiSceneSceneRead(scene.id()));
    SCOPED_TRACE(stored.name().toStdString());
    // Scenes 0 to 19 lose the fixture through the delete alone, while the other fixture has to
    // stay in all 40.
    EXPECT_FALSE(uses(stored, fixture.id));
    EXPECT_TRUE(uses(stored, QStringLiteral("other")));
  }
  for (const Scene& scene : edited) {
    EXPECT_EQ(await(api().qxrootApiSceneSceneRead(scene.id())).name(), scene.name());
  }
  for (const Fixture& stored : await(api().qxrootApiFixtureFixtureAll())) {
    EXPECT_NE(stored.id, fixture.id);
  }
  ASSERT_TRUE(testing::spinUntil([&announced] { return !announced.empty(); }));
  events.cancel();
  // Only the playing scene is announced, and only once. It is scene 0, which is not among the
  // edited ones, so the event stems from the delete.
  EXPECT_EQ(announced, std::vector<std::int64_t>{scenes.front().id()});
}

TEST_F(EngineOrder, UnawaitedReordersLeaveTheLastOrderWithEveryScene) {
  const EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 6; ++i) {
    const Scene scene = await(api().qxrootApiSceneSceneCreate(QStringLiteral("S%1").arg(i), scheme));
    awaitDone(api().qxrootApiSceneSceneWrite(scene));
    ids.push_back(scene.id());
  }
  std::vector<std::int64_t> order = ids;
  for (int turn = 0; turn < 30; ++turn) {
    // Moves the first id to the end, so S0 S1 S2 S3 S4 S5 becomes S1 S2 S3 S4 S5 S0 after one
    // turn.
    std::rotate(order.begin(), order.begin() + 1, order.end());
    fire(api().qxrootApiSceneSceneReorder(order));
  }
  std::vector<std::int64_t> listed;
  // The list is requested before the reorders are awaited and must still show the last order, with
  // no scene dropped or doubled.
  for (const SceneItem& item : await(api().qxrootApiSceneSceneList())) {
    listed.push_back(item.id);
  }
  awaitFired();
  EXPECT_EQ(listed, order);
}

}  // namespace
}  // namespace glowmere::engine
