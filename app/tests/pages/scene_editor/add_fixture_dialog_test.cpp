/*
 * Checks the dialog that offers a scene the fixtures it does not yet contain, using a mock engine
 * in place of the real store. Each test opens the dialog over a shown window, waits for its rows
 * or for the read itself, and then works it with mouse clicks. What the dialog hands over lands in
 * added_, which stays empty unless the callback runs.
 */
#include "pages/scene_editor/add_fixture_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <optional>
#include <stdexcept>
#include <vector>

#include "bridge/mock_engine.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/plain_text_support.h"

namespace glowmere::scene_editor {
namespace {

engine::Fixture fixture(const QString& id, const QString& name) {
  engine::Fixture made;
  made.id = id;
  made.name = name;
  return made;
}

std::vector<QString> idsOf(const std::vector<engine::Fixture>& fixtures) {
  std::vector<QString> ids;
  for (const engine::Fixture& each : fixtures) ids.push_back(each.id);
  return ids;
}

void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The dialog on the mock engine, whose store holds three fixtures.
class SceneEditorAddFixtureDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is only a default: a test that sets its own action or expectation later takes
    // precedence over it.
    ON_CALL(engine_, qxrootApiFixtureFixtureAll())
        .WillByDefault([]() -> QCoro::Task<std::vector<engine::Fixture>> {
          co_return std::vector<engine::Fixture>{fixture(QStringLiteral("w"), QStringLiteral("Wall")),
                                                 fixture(QStringLiteral("d"), QStringLiteral("Desk")),
                                                 fixture(QStringLiteral("s"), QStringLiteral("Shelf"))};
        });
    window_.resize(600, 500);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override {
    // The guarded pointer is null once the dialog is destroyed. A dialog left open by a test that
    // stopped early is closed here, and pending work gets to run while the mock engine still
    // exists.
    if (dialog_) dialog_->reject();
    testing::settle();
  }

  // Returns the content inside the dialog frame as soon as the window is exposed. The fixtures may
  // not be read yet, so callers wait for the rows.
  AddFixtureDialog* open(QSet<QString> inScene) {
    dialog_ = showAddFixtureDialog(
        &window_, engine_, std::move(inScene), [this](std::vector<engine::Fixture> added) { added_ = added; },
        400);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_));
    return dialog_->findChild<AddFixtureDialog*>();
  }
  bool closed() {
    // A dialog that is hidden and one already deleted both count as closed.
    return QTest::qWaitFor([this] { return !dialog_ || !dialog_->isVisible(); });
  }

  ::testing::NiceMock<engine::testing::MockEngine> engine_;
  QWidget window_;
  QPointer<AppDialog> dialog_;
  std::optional<std::vector<engine::Fixture>> added_;
};

TEST_F(SceneEditorAddFixtureDialogTest, OffersTheFixturesNotInTheSceneCheckedAndAddsTheCheckedOnes) {
  AddFixtureDialog* content = open({QStringLiteral("d")});
  // The store holds Wall, Desk and Shelf; Desk is in the scene, so two rows remain.
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->rows().size() == 2u; }));
  EXPECT_EQ(content->findChild<QLabel*>()->text(), QStringLiteral("Add Fixtures"));
  for (AppCheckbox* row : content->rows()) EXPECT_TRUE(row->shownValue());
  EXPECT_TRUE(content->addButton()->isEnabled());

  // Unchecking every row disables Add; checking one again enables it.
  for (AppCheckbox* row : content->rows()) click(row);
  EXPECT_FALSE(content->addEnabled());
  EXPECT_FALSE(content->addButton()->isEnabled());
  // The rows keep the store's order, Wall and then Shelf, so index 1 is Shelf and the expected id
  // at the end is "s".
  click(content->rows()[1]);
  ASSERT_TRUE(content->addButton()->isEnabled());

  click(content->addButton());
  ASSERT_TRUE(closed());
  // The optional tells a callback that never ran from one that handed over an empty list.
  ASSERT_TRUE(added_);
  EXPECT_EQ(idsOf(*added_), std::vector<QString>{QStringLiteral("s")});
}

// Fixture names come from the user: shown as they are, never as markup.
TEST_F(SceneEditorAddFixtureDialogTest, AFixtureNamedLikeMarkupShowsAsItIs) {
  ON_CALL(engine_, qxrootApiFixtureFixtureAll())
      .WillByDefault([]() -> QCoro::Task<std::vector<engine::Fixture>> {
        co_return std::vector<engine::Fixture>{fixture(QStringLiteral("m"), testing::kMarkupName)};
      });
  AddFixtureDialog* content = open({});
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->rows().size() == 1u; }));
  EXPECT_TRUE(testing::showsAsItIs(*content, testing::kMarkupName));
}

TEST_F(SceneEditorAddFixtureDialogTest, NothingToOfferOrAFailedReadLeavesAddDisabled) {
  struct Row {
    const char* name;
    QSet<QString> inScene;
    bool readFails;
  };
  const std::vector<Row> rows = {
      {"every fixture is in the scene",
       {QStringLiteral("w"), QStringLiteral("d"), QStringLiteral("s")},
       false},
      {"the fixtures cannot be read", {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool read = false;
    if (row.readFails) {
      // WillOnce also limits the calls to one, so a second read by the dialog would fail the test.
      // In each round the newest expectation is the one that applies.
      EXPECT_CALL(engine_, qxrootApiFixtureFixtureAll())
          .WillOnce([&read]() -> QCoro::Task<std::vector<engine::Fixture>> {
            read = true;
            throw std::runtime_error("the store is closed");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of arriving through the awaited task.
            co_return std::vector<engine::Fixture>{};
          });
    } else {
      EXPECT_CALL(engine_, qxrootApiFixtureFixtureAll())
          .WillOnce([&read]() -> QCoro::Task<std::vector<engine::Fixture>> {
            read = true;
            co_return std::vector<engine::Fixture>{fixture(QStringLiteral("w"), QStringLiteral("Wall"))};
          });
    }
    AddFixtureDialog* content = open(row.inScene);
    // The rows are empty before the read too, so the test waits for the read and lets its result
    // settle before it looks.
    ASSERT_TRUE(QTest::qWaitFor([&read] { return read; }));
    testing::settle();
    EXPECT_TRUE(content->rows().empty());
    EXPECT_FALSE(content->addButton()->isEnabled());
    click(content->cancelButton());
    ASSERT_TRUE(closed());
    // Cancelling must not run the callback, not even with an empty list.
    EXPECT_FALSE(added_);
  }
}

}  // namespace
}  // namespace glowmere::scene_editor
