/*
 * Opens alert dialogs, works them by key and mouse, and checks the result that the awaiting
 * coroutine receives. open() starts that coroutine and keeps its task, and the result lands in
 * outcome_ once the dialog has closed. Actions count their runs, so a test can tell a press that
 * was ignored from one that ran.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <stdexcept>

#include "dialog_test_support.h"
#include "widgets/kit/app_alert.h"

namespace glowmere {
namespace {

using testing::buttonLabelled;
using testing::openDialog;

class AlertDialog : public ::testing::Test {
 protected:
  void open(AlertOptions options) {
    // A QCoro task runs at once up to its first suspension, so the dialog can be looked up on the
    // next line.
    task_ = run(std::move(options));
    dialog_ = openDialog();
    ASSERT_NE(dialog_, nullptr);
    ASSERT_TRUE(testing::exposed(dialog_));
  }
  void TearDown() override {
    // A test that stopped early may leave its dialog open; rejecting it lets the task end before
    // the members it writes to are destroyed.
    if (openDialog()) openDialog()->reject();
    EXPECT_TRUE(testing::finishes(task_));
    testing::settle();
  }
  // The result arrives once the event loop has run.
  bool closed() { return testing::finishes(task_) && outcome_.has_value(); }

  QCoro::Task<> run(AlertOptions options) {
    outcome_ = co_await showAppAlertDialog(nullptr, new QLabel("Sure?"), "Delete", std::move(options));
  }

  QCoro::Task<> task_;
  AppDialog* dialog_ = nullptr;
  // The outer optional is empty while the alert is open; the inner one is empty when it closed
  // without a result.
  std::optional<std::optional<AppAlertResult>> outcome_;
};

TEST_F(AlertDialog, EnterDoesNotRunADestructiveAction) {
  int deletes = 0;
  open({.primaryAction = AppAlertAction{"Delete", AppButtonStyle::destructive, [&]() -> QCoro::Task<> {
                                          ++deletes;
                                          co_return;
                                        }}});
  EXPECT_TRUE(testing::pressEnter(dialog_));
  EXPECT_EQ(deletes, 0);
  // Still empty, so Enter neither ran the action nor closed the dialog.
  EXPECT_FALSE(outcome_.has_value());

  QTest::mouseClick(buttonLabelled(dialog_, "Delete"), Qt::LeftButton);
  EXPECT_EQ(deletes, 1);
  ASSERT_TRUE(closed());
  EXPECT_EQ(*outcome_, AppAlertResult::primary);
}

TEST_F(AlertDialog, CancelAndCloseGiveTheirResults) {
  open({.secondaryAction =
            AppAlertAction{"Keep", AppButtonStyle::secondary, []() -> QCoro::Task<> { co_return; }}});
  EXPECT_EQ(dialog_->height(), 150);
  QTest::mouseClick(buttonLabelled(dialog_, "Cancel"), Qt::LeftButton);
  ASSERT_TRUE(closed());
  EXPECT_EQ(*outcome_, AppAlertResult::cancel);
  testing::settle();

  // Cleared so that closed() cannot pass on the first dialog's result.
  outcome_.reset();
  open({});
  // With no action, Enter presses Close, which ends without a result.
  EXPECT_TRUE(testing::pressEnter(dialog_));
  ASSERT_TRUE(closed());
  EXPECT_FALSE(outcome_->has_value());
}

TEST_F(AlertDialog, ARunningActionCannotBePressedAgain) {
  testing::Gate gate;
  int runs = 0;
  open({.primaryAction = AppAlertAction{"Save", AppButtonStyle::primary, [&]() -> QCoro::Task<> {
                                          ++runs;
                                          // Holds the action in mid-run until the test opens the
                                          // gate, which keeps the button disabled for the second
                                          // Enter.
                                          co_await gate.wait();
                                        }}});
  EXPECT_TRUE(testing::pressEnter(dialog_));
  testing::settle();
  EXPECT_TRUE(testing::pressEnter(dialog_));
  EXPECT_FALSE(buttonLabelled(dialog_, "Save")->isEnabled());
  EXPECT_EQ(runs, 1);

  gate.open();
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(closed());
  EXPECT_EQ(*outcome_, AppAlertResult::primary);
}

TEST_F(AlertDialog, AFailingActionLeavesTheDialogOpenAndUsable) {
  int runs = 0;
  open({.primaryAction = AppAlertAction{"Save", AppButtonStyle::primary, [&]() -> QCoro::Task<> {
                                          ++runs;
                                          throw std::runtime_error("disk full");
                                          // Makes the lambda a coroutine, so the throw is stored
                                          // in its task instead of leaving the call directly.
                                          co_return;
                                        }}});
  EXPECT_TRUE(testing::pressEnter(dialog_));
  testing::settle();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(outcome_.has_value());
  // The same dialog is still up, and its button works again for another try.
  EXPECT_EQ(openDialog(), dialog_);
  EXPECT_TRUE(buttonLabelled(dialog_, "Save")->isEnabled());

  QTest::mouseClick(buttonLabelled(dialog_, "Cancel"), Qt::LeftButton);
  ASSERT_TRUE(closed());
  EXPECT_EQ(*outcome_, AppAlertResult::cancel);
}

}  // namespace
}  // namespace glowmere
