/*
 * Checks that the controller's state follows the latest request and not the latest answer, and
 * that it recovers when the engine refuses a new order. Gates delay the first of two overlapping
 * answers so that it arrives after the second. The strict mock also limits how often the engine is
 * asked. The final test covers how the fixture list becomes an ordered map.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <vector>

#include "bridge/bridge_test_support.h"
#include "bridge/mock_engine.h"
#include "kit/widgets/dialog_test_support.h"
#include "pages/scenes/scenes_controller.h"

// The Scenes page's state against the fake engine: answers that arrive out of order, and a
// refused order.
namespace glowmere {
namespace {

using engine::Scene;
using engine::SceneItem;
using engine::testing::MockEngine;
using engine::testing::resolved;
using ::testing::Return;
using ::testing::StrictMock;

Scene sceneNamed(std::int64_t id, const QString& name) {
  return Scene(id, name, {}, {}, engine::EffectColorScheme(QString(), QString(), {}));
}

class ScenesControllerTest : public ::testing::Test {
 protected:
  // Declared before controller_, which is constructed with it and must be destroyed before it.
  StrictMock<MockEngine> engine_;
  ScenesController controller_{engine_, engine_, [] { return resolved(true); }};
};

TEST_F(ScenesControllerTest, TheLastSelectDecidesWhichSceneOpens) {
  testing::Gate firstRead;
  EXPECT_CALL(engine_, qxrootApiSceneSceneRead(1)).WillOnce([&] {
    return testing::heldUntil(firstRead, sceneNamed(1, "One"));
  });
  EXPECT_CALL(engine_, qxrootApiSceneSceneRead(2)).WillOnce([] { return resolved(sceneNamed(2, "Two")); });

  auto first = controller_.selectScene(1);
  auto second = controller_.selectScene(2);
  // Scene 2 has to open while the read of scene 1 is still held; a newer selection does not wait
  // for an older one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller_.openSceneId() == 2; }));
  firstRead.open();
  ASSERT_TRUE(testing::finishes(first));
  // Gives anything the late answer queued a chance to run, so the checks below would see it reopen
  // scene 1.
  QCoreApplication::processEvents();

  EXPECT_EQ(controller_.openSceneId(), 2);
  EXPECT_EQ(controller_.selectedSceneId(), 2);
}

TEST_F(ScenesControllerTest, AListAnsweredAfterALaterRefreshBeganIsDropped) {
  testing::Gate firstList;
  const std::vector<SceneItem> stale{{1, "One"}};
  const std::vector<SceneItem> fresh{{1, "One"}, {2, "Two"}};
  // The actions are used in call order: the first refresh gets the held, stale list and the second
  // the fresh one.
  EXPECT_CALL(engine_, qxrootApiSceneSceneList())
      .WillOnce([&] { return testing::heldUntil(firstList, stale); })
      .WillOnce([&] { return resolved(fresh); });

  auto first = controller_.refreshScenes();
  auto second = controller_.refreshScenes();
  ASSERT_TRUE(testing::finishes(second));
  EXPECT_EQ(controller_.sceneItems(), fresh);
  firstList.open();
  ASSERT_TRUE(testing::finishes(first));

  EXPECT_EQ(controller_.sceneItems(), fresh);
}

TEST_F(ScenesControllerTest, ARefusedOrderIsReadBackFromTheEngine) {
  const std::vector<SceneItem> stored{{1, "One"}, {2, "Two"}, {3, "Three"}};
  // Twice: once for the refresh that fills the list, once for the read after the refusal.
  EXPECT_CALL(engine_, qxrootApiSceneSceneList()).Times(2).WillRepeatedly([&] { return resolved(stored); });
  EXPECT_CALL(engine_, qxrootApiSceneSceneReorder(std::vector<std::int64_t>{2, 3, 1})).WillOnce([] {
    return engine::testing::rejected<void>(
        std::make_exception_ptr(engine::EngineException(QStringLiteral("order refused"))));
  });
  ASSERT_FALSE(engine::testing::awaitVoid(controller_.refreshScenes()).failure);

  // Connected after the first refresh, so it records only the changes that the reorder causes.
  std::vector<std::vector<SceneItem>> shown;
  QObject::connect(&controller_, &ScenesController::changed,
                   [&] { shown.push_back(controller_.sceneItems()); });
  // Moves the item at index 0 to index 2, which turns ids 1, 2, 3 into 2, 3, 1. The list shows
  // that order at once, and returns to the stored one when the engine refuses.
  const auto reordered = engine::testing::awaitVoid(controller_.reorderScenes(0, 2));

  EXPECT_EQ(engine::testing::failureMessage(reordered.failure), QStringLiteral("order refused"));
  ASSERT_EQ(shown.size(), 2U);
  EXPECT_EQ(shown[0], (std::vector<SceneItem>{{2, "Two"}, {3, "Three"}, {1, "One"}}));
  EXPECT_EQ(shown[1], stored);
}

TEST_F(ScenesControllerTest, AllMapKeepsTheListOrderAndTheLastFixtureOfAnId) {
  EXPECT_CALL(engine_, qxrootApiFixtureFixtureAll()).WillOnce([] {
    // The id "b" comes twice. Its second fixture replaces the value but keeps the first one's
    // place, so the map reads b with Beam, then a.
    return resolved(std::vector<engine::Fixture>{
        {"b", "Bar", 0, 0, {}}, {"a", "Arch", 0, 0, {}}, {"b", "Beam", 0, 0, {}}});
  });
  ASSERT_FALSE(engine::testing::awaitVoid(controller_.refreshFixtures()).failure);

  ASSERT_TRUE(controller_.fixtures().has_value());
  const FixtureMap& fixtures = *controller_.fixtures();
  ASSERT_EQ(fixtures.size(), 2U);
  EXPECT_EQ(fixtures[0].first, "b");
  EXPECT_EQ(fixtures[0].second.name, "Beam");
  EXPECT_EQ(fixtures[1].first, "a");
}

}  // namespace
}  // namespace glowmere
