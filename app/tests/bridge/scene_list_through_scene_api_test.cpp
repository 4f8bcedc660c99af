/*
 * Tests a small page model against the mock engine. The model takes SceneApi by reference, and its
 * load coroutine awaits the scene list and turns an EngineException into text for the page. Each
 * test scripts one list call to succeed or fail, runs load to its end and then reads the names and
 * the error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

#include "bridge/api/scene_api.h"
#include "bridge/bridge_errors.h"
#include "bridge/bridge_test_support.h"
#include "bridge/mock_engine.h"

namespace glowmere::engine {
namespace {

using ::testing::StrictMock;

// A page model in the shape the pages give theirs: it takes the one module interface it needs
// through its constructor and keeps what its page shows.
class SceneListModel {
 public:
  explicit SceneListModel(SceneApi& scenes) : scenes_(scenes) {}

  QCoro::Task<void> load() {
    // Clearing both before the await keeps names from an earlier load from standing beside a new
    // error.
    names_.clear();
    error_.reset();
    try {
      for (const SceneItem& item : co_await scenes_.qxrootApiSceneSceneList()) {
        names_ << item.name;
      }
    } catch (const EngineException& failure) {
      // An exception of another type is not caught here and becomes the failure of the task.
      error_ = failure.message();
    }
  }

  const QStringList& names() const { return names_; }
  const std::optional<QString>& error() const { return error_; }

 private:
  SceneApi& scenes_;
  QStringList names_;
  std::optional<QString> error_;
};

TEST(SceneListThroughSceneApi, ShowsTheScenesInTheEnginesOrder) {
  StrictMock<testing::MockEngine> engine;
  EXPECT_CALL(engine, qxrootApiSceneSceneList()).WillOnce([] {
    // The ids and the names both run in descending order, so a model that sorted them would be
    // caught.
    return testing::resolved(
        std::vector<SceneItem>{{7, QStringLiteral("Opening")}, {3, QStringLiteral("Finale")}});
  });
  SceneListModel model(engine);

  ASSERT_FALSE(testing::awaitVoid(model.load()).failure);

  EXPECT_EQ(model.names(), (QStringList{QStringLiteral("Opening"), QStringLiteral("Finale")}));
  EXPECT_EQ(model.error(), std::nullopt);
}

TEST(SceneListThroughSceneApi, ShowsTheEnginesMessageWhenTheListFails) {
  // StrictMock fails the test on a call without an expectation, so load may ask for the list and
  // nothing else.
  StrictMock<testing::MockEngine> engine;
  EXPECT_CALL(engine, qxrootApiSceneSceneList()).WillOnce([] {
    return testing::rejected<std::vector<SceneItem>>(
        std::make_exception_ptr(EngineException(QStringLiteral("the scene store is locked"))));
  });
  SceneListModel model(engine);

  ASSERT_FALSE(testing::awaitVoid(model.load()).failure);

  EXPECT_TRUE(model.names().isEmpty());
  EXPECT_EQ(model.error(), QStringLiteral("the scene store is locked"));
}

}  // namespace
}  // namespace glowmere::engine
