/*
 * Checks that the effect mix setup hands its callback either a blank mix or a copy of a library
 * mix, and nothing when the read fails. The fixture runs it on a mock engine whose library list
 * stays pending behind a gate, so a test can look at the state before and after the rows arrive.
 * Mixes handed over collect in one vector, which the tests inspect. Tests that need rows call the
 * answering helper before clicking one.
 */
#include "pages/scene_editor/effect_mix_setup.h"

#include <gtest/gtest.h>

#include <QTest>

#include <stdexcept>
#include <vector>

#include "bridge/mock_engine.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/dialog_test_support.h"

namespace glowmere {
namespace {

using engine::EffectMix;
using engine::EffectMixItem;
using ::testing::_;

QCoro::Task<std::vector<EffectMixItem>> itemsWhenOpen(testing::Gate* gate) {
  co_await gate->wait();
  co_return std::vector<EffectMixItem>{{QStringLiteral("a"), QStringLiteral("Dawn"), {}, {}},
                                       {QStringLiteral("b"), QStringLiteral("Dusk"), {}, {}}};
}

EffectMix mixNamed(const QString& id, const QString& name) {
  return EffectMix(id, name, {}, std::nullopt, std::nullopt);
}

void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The setup on the mock engine; the library list answers when the test opens the gate.
class EffectMixSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ON_CALL(engine_, qxrootApiEffectMixEffectMixList()).WillByDefault([this] {
      return itemsWhenOpen(&list_);
    });
    ON_CALL(engine_, qxrootApiEffectMixEffectMixCreate()).WillByDefault([] {
      return mixNamed(QStringLiteral("blank"), QStringLiteral("New"));
    });
    // Only the id changes, so "b" becomes "b-copy" while the name stays: a test can tell a copy
    // from the stored mix.
    ON_CALL(engine_, qxrootApiEffectMixEffectMixDuplicate(_)).WillByDefault([](const EffectMix& mix) {
      return mix.copyWith({.id = mix.id() + QStringLiteral("-copy")});
    });
    setup_ = new EffectMixSetup(
        engine_, [this](const EffectMix& mix) { chosen_.push_back(mix); }, &window_);
    window_.resize(400, 500);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override {
    // A test may end with the list request still suspended on the gate; opening it lets that
    // coroutine finish while the members it uses exist.
    list_.open();
    testing::settle();
  }
  void answerList() {
    list_.open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return setup_->rows().size() == 2u; }));
  }

  ::testing::NiceMock<engine::testing::MockEngine> engine_;
  testing::Gate list_;
  QWidget window_;
  EffectMixSetup* setup_ = nullptr;
  std::vector<EffectMix> chosen_;
};

TEST_F(EffectMixSetupTest, BlankWorksBeforeTheListArrivesAndLoadDoesNot) {
  EXPECT_TRUE(setup_->rows().empty());
  EXPECT_FALSE(setup_->loadButton()->isEnabled());
  click(setup_->blankButton());
  // There is no wait after the click, so the blank mix must arrive within the click itself.
  ASSERT_EQ(chosen_.size(), 1u);
  EXPECT_EQ(chosen_[0].id(), QStringLiteral("blank"));
}

TEST_F(EffectMixSetupTest, LoadHandsACopyOfTheChosenLibraryMix) {
  const EffectMix stored = mixNamed(QStringLiteral("b"), QStringLiteral("Dusk"));
  EXPECT_CALL(engine_, qxrootApiEffectMixEffectMixRead(QStringLiteral("b")))
      .WillOnce([stored](const QString&) -> QCoro::Task<EffectMix> { co_return stored; });
  answerList();
  // Rows alone don't enable loading; one must be selected first.
  EXPECT_FALSE(setup_->loadButton()->isEnabled());
  click(setup_->rows()[1]);
  EXPECT_EQ(setup_->selected(), 1u);
  ASSERT_TRUE(setup_->loadButton()->isEnabled());
  click(setup_->loadButton());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !chosen_.empty(); }));
  EXPECT_EQ(chosen_[0].id(), QStringLiteral("b-copy"));
  EXPECT_EQ(chosen_[0].name(), QStringLiteral("Dusk"));
}

TEST_F(EffectMixSetupTest, AFailedReadHandsNothing) {
  bool read = false;
  EXPECT_CALL(engine_, qxrootApiEffectMixEffectMixRead(_))
      .WillOnce([&read](const QString&) -> QCoro::Task<EffectMix> {
        read = true;
        throw std::runtime_error("no such effect mix");
        // Never reached, but the co_return makes this lambda a coroutine, so the exception is kept
        // in the task and rethrown where it is awaited, not out of the call.
        co_return mixNamed({}, {});
      });
  answerList();
  click(setup_->rows()[0]);
  click(setup_->loadButton());
  ASSERT_TRUE(QTest::qWaitFor([&read] { return read; }));
  // The flag is set before the throw, so the failure still needs time to reach the setup before
  // the absence of a mix means anything.
  testing::settle();
  EXPECT_TRUE(chosen_.empty());
}

}  // namespace
}  // namespace glowmere
