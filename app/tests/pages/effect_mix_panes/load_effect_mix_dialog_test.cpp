/*
 * Checks the load dialog's choice, its buttons and its callbacks on a mock engine. Opening the
 * dialog asks for the list, whose reply waits at a gate, so a test can look at the dialog before
 * and after the two items arrive. Item loads and blank loads are collected separately, which lets
 * each test show that one path ran and the other did not.
 */
#include "pages/effect_mix_panes/load_effect_mix_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "bridge/mock_engine.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/dialog_test_support.h"
#include "pages/effect_mix_panes/effect_mix_test_support.h"

namespace glowmere {
namespace {

using engine::EffectMixItem;

// Takes the items by value, so they live in the coroutine's frame until the gate opens.
QCoro::Task<std::vector<EffectMixItem>> itemsWhenOpen(testing::Gate* gate, std::vector<EffectMixItem> items) {
  co_await qCoro(gate, &testing::Gate::opened);
  co_return items;
}

EffectMixItem item(const QString& id, const QString& name) {
  EffectMixItem entry;
  entry.id = id;
  entry.name = name;
  return entry;
}

void clickDialogWidget(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The dialog on the mock engine; the Library answers when the test opens the gate.
class LoadEffectMixDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(600, 500);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Set before any dialog is opened, so the request for the list already meets the gated reply.
    ON_CALL(engine_, qxrootApiEffectMixEffectMixList()).WillByDefault([this] {
      return itemsWhenOpen(&reply_, {item("a", "Dawn"), item("b", "Dusk")});
    });
  }
  // A test that stopped early may leave its dialog open. The QPointer is null if the dialog has
  // already been deleted.
  void TearDown() override {
    if (dialog_) dialog_->reject();
    testing::settle();
  }

  // Without withBlank the callback stays an empty function, and the dialog is then expected to
  // offer no blank entry. The gate is still closed on return, so the item list is empty.
  LoadEffectMixDialog* open(bool withBlank) {
    LoadEffectMixDialog::OnLoadBlank onBlank;
    if (withBlank) onBlank = [this] { ++blankLoads_; };
    dialog_ = showLoadEffectMixDialog(
        &window_, engine_, [this](const EffectMixItem& chosen) { loads_.push_back(chosen); }, 400,
        std::move(onBlank));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_));
    // dialog_ is the surrounding frame; the content is found inside it by type.
    return dialog_->findChild<LoadEffectMixDialog*>();
  }
  // Waits for exactly the two items the mock returns.
  void answer(LoadEffectMixDialog* content) {
    reply_.open();
    ASSERT_TRUE(QTest::qWaitFor([content] { return content->entries().size() == 2u; }));
  }
  // Counts a deleted dialog as closed as well as a hidden one, since either may be seen first.
  bool closed() {
    return QTest::qWaitFor([this] { return !dialog_ || !dialog_->isVisible(); });
  }

  QWidget window_;
  ::testing::NiceMock<engine::testing::MockEngine> engine_;
  testing::Gate reply_;
  QPointer<AppDialog> dialog_;
  std::vector<EffectMixItem> loads_;
  int blankLoads_ = 0;
};

TEST_F(LoadEffectMixDialogTest, WithoutBlankEntryLoadWaitsForATappedItem) {
  LoadEffectMixDialog* content = open(false);
  EXPECT_TRUE(content->entries().empty()) << "nothing is listed before the engine answers";
  EXPECT_EQ(content->blankEntry(), nullptr);
  EXPECT_FALSE(content->loadButton()->isEnabled());
  answer(content);
  // The arrival of the items alone must not enable Load; that takes a tap.
  EXPECT_FALSE(content->loadButton()->isEnabled());
  clickDialogWidget(content->entries()[1]);
  EXPECT_EQ(content->selected(), 1u);
  ASSERT_TRUE(content->loadButton()->isEnabled());
  clickDialogWidget(content->loadButton());
  ASSERT_TRUE(closed());
  ASSERT_EQ(loads_.size(), 1u);
  EXPECT_EQ(loads_[0].id, "b");
}

TEST_F(LoadEffectMixDialogTest, TheBlankEntryIsSelectedAtFirstAndAfterATapClearsTheChoice) {
  LoadEffectMixDialog* content = open(true);
  ASSERT_NE(content->blankEntry(), nullptr);
  EXPECT_TRUE(content->loadButton()->isEnabled());
  answer(content);
  clickDialogWidget(content->entries()[0]);
  EXPECT_EQ(content->selected(), 0u);
  clickDialogWidget(content->blankEntry());
  // Tests for an empty optional, not for index 0: the tap on the first item above gave 0, which is
  // a choice.
  EXPECT_FALSE(content->selected());
  clickDialogWidget(content->loadButton());
  ASSERT_TRUE(closed());
  EXPECT_EQ(blankLoads_, 1);
  EXPECT_TRUE(loads_.empty());
}

TEST_F(LoadEffectMixDialogTest, CancelEndsTheRowAndClosesWithoutLoading) {
  LoadEffectMixDialog* content = open(true);
  answer(content);
  // Both positions are mapped into the content, so they compare even if the buttons have different
  // parents. A larger x means further right.
  EXPECT_GT(content->cancelButton()->mapTo(content, QPoint()).x(),
            content->loadButton()->mapTo(content, QPoint()).x());
  clickDialogWidget(content->cancelButton());
  ASSERT_TRUE(closed());
  EXPECT_EQ(blankLoads_, 0);
  EXPECT_TRUE(loads_.empty());
}

}  // namespace
}  // namespace glowmere
