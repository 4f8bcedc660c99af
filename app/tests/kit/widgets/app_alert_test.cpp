/*
 * Opens alert dialogs, presses their buttons or keys and checks both the dialog and the result it
 * hands back. The fixture starts a coroutine that awaits the alert and stores its result, so a
 * test first opens, then acts, then waits for the task to finish. Actions are coroutines
 * themselves: the alert stays open while one runs, closes when it succeeds and stays usable when
 * it throws. A separate test checks the layout with long French texts.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <stdexcept>

#include "dialog_test_support.h"
#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_alert.h"

namespace glowmere {
namespace {

using testing::buttonLabelled;
using testing::openDialog;

class AlertDialog : public ::testing::Test {
 protected:
  // The coroutine runs at once up to its first suspension, so the dialog can already be found on
  // the next line. The task is kept in a member because the tests wait on it later.
  void open(AlertOptions options) {
    task_ = run(std::move(options));
    dialog_ = openDialog();
    ASSERT_NE(dialog_, nullptr);
    ASSERT_TRUE(testing::exposed(dialog_));
  }
  // A test may end with its dialog still open, after a failed ASSERT for instance. The coroutine
  // writes to a member of this fixture, so it must be brought to its end before the fixture goes.
  void TearDown() override {
    if (openDialog()) openDialog()->reject();
    EXPECT_TRUE(testing::finishes(task_));
    testing::settle();
  }
  // The result arrives once the event loop has run.
  bool closed() { return testing::finishes(task_) && outcome_.has_value(); }

  // Takes the options by value, so that they live in the coroutine and not in the caller's
  // finished expression.
  QCoro::Task<> run(AlertOptions options) {
    outcome_ = co_await showAppAlertDialog(nullptr, new QLabel("Sure?"), &AppLocalizations::delete_,
                                           std::move(options));
  }

  QCoro::Task<> task_;
  AppDialog* dialog_ = nullptr;
  // The outer optional tells whether the alert has ended, the inner one whether it ended with a
  // result. Closing by Escape therefore gives a set outer value holding an empty one.
  std::optional<std::optional<AppAlertResult>> outcome_;
};

// Whether `inner` lies inside `outer`, both taken in the window's coordinates.
bool liesInside(const QWidget* inner, const QWidget* outer) {
  const QRect innerRect(inner->mapTo(inner->window(), QPoint(0, 0)), inner->size());
  const QRect outerRect(outer->mapTo(outer->window(), QPoint(0, 0)), outer->size());
  return outerRect.contains(innerRect);
}

TEST(AlertLayout, AWrappedMessageAndLongFrenchButtonsAreShownWhole) {
  const auto noop = []() -> QCoro::Task<> { co_return; };
  for (const QSize windowSize : {QSize(1280, 720), QSize(500, 400)}) {
    SCOPED_TRACE(windowSize.width());
    QWidget window;
    // Set before the alert is opened, so that its labels are French; the search for "Annuler"
    // below confirms it.
    window.setLocale(QLocale(QLocale::French));
    window.resize(windowSize);
    window.show();
    ASSERT_TRUE(testing::exposed(&window));
    auto* message =
        new QLabel(QStringLiteral("Voulez-vous enregistrer vos modifications avant de quitter cette page ? "
                                  "Sinon elles seront perdues."));
    message->setWordWrap(true);
    auto task = showAppAlertDialog(
        &window, message, &AppLocalizations::unsavedChanges,
        {.primaryAction = AppAlertAction{&AppLocalizations::saveButtonLabel, AppButtonStyle::primary, noop},
         .secondaryAction = AppAlertAction{&AppLocalizations::dontSave, AppButtonStyle::secondary, noop}});
    AppDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testing::exposed(dialog));
    ASSERT_NE(buttonLabelled(dialog, QStringLiteral("Annuler")), nullptr);
    // Whole means that no button is narrower than its label asks for, that the message is as high
    // as its wrapped lines need at its present width, and that all of them lie inside the box.
    const auto whole = [&] {
      for (AppButton* button : dialog->findChildren<AppButton*>()) {
        if (button->width() < button->sizeHint().width() || !liesInside(button, dialog->box())) return false;
      }
      return message->height() >= message->heightForWidth(message->width()) &&
             liesInside(message, dialog->box());
    };
    // Polled, because a wrapped text may need several layout passes before width and height agree.
    EXPECT_TRUE(QTest::qWaitFor(whole, 5000));
    dialog->reject();
    EXPECT_TRUE(testing::finishes(task));
    testing::settle();
  }
}

TEST_F(AlertDialog, EnterDoesNotRunADestructiveAction) {
  int deletes = 0;
  open({.primaryAction =
            AppAlertAction{&AppLocalizations::delete_, AppButtonStyle::destructive, [&]() -> QCoro::Task<> {
                             ++deletes;
                             co_return;
                           }}});
  // Enter counts as handled although it presses nothing, so the untouched counter is the real
  // check.
  EXPECT_TRUE(testing::pressEnter(dialog_));
  EXPECT_EQ(deletes, 0);
  EXPECT_FALSE(outcome_.has_value());

  QTest::mouseClick(buttonLabelled(dialog_, "Delete"), Qt::LeftButton);
  EXPECT_EQ(deletes, 1);
  ASSERT_TRUE(closed());
  EXPECT_EQ(*outcome_, AppAlertResult::primary);
}

TEST_F(AlertDialog, CancelAndCloseGiveTheirResults) {
  open({.secondaryAction = AppAlertAction{&AppLocalizations::dontSave, AppButtonStyle::secondary,
                                          []() -> QCoro::Task<> { co_return; }}});
  EXPECT_EQ(dialog_->height(), 150);
  QTest::mouseClick(buttonLabelled(dialog_, "Cancel"), Qt::LeftButton);
  ASSERT_TRUE(closed());
  EXPECT_EQ(*outcome_, AppAlertResult::cancel);
  // Lets the first dialog go completely, so that the next search for an open dialog finds the new
  // one.
  testing::settle();

  // Otherwise the old result would make closed() true for the second alert.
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
  open({.primaryAction = AppAlertAction{&AppLocalizations::saveButtonLabel, AppButtonStyle::primary,
                                        [&]() -> QCoro::Task<> {
                                          ++runs;
                                          // Holds the action in its running state until the test
                                          // opens the gate.
                                          co_await gate.wait();
                                        }}});
  EXPECT_TRUE(testing::pressEnter(dialog_));
  // Gives the event loop a turn, so that the second Enter meets an action that is well under way.
  testing::settle();
  EXPECT_TRUE(testing::pressEnter(dialog_));
  EXPECT_FALSE(buttonLabelled(dialog_, "Save")->isEnabled());
  EXPECT_EQ(runs, 1);

  gate.open();
  EXPECT_EQ(runs, 1);
  // The result comes only now: the alert waits for its action before it closes.
  ASSERT_TRUE(closed());
  EXPECT_EQ(*outcome_, AppAlertResult::primary);
}

TEST_F(AlertDialog, CancelAndEscapeStillCloseWhileAnActionHangs) {
  struct Row {
    const char* name;
    std::function<void(AppDialog*)> close;
    std::optional<AppAlertResult> result;
  };
  const std::vector<Row> rows = {
      {"Cancel", [](AppDialog* d) { QTest::mouseClick(buttonLabelled(d, "Cancel"), Qt::LeftButton); },
       AppAlertResult::cancel},
      {"Escape", [](AppDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An engine call that does not answer while the alert is open.
    testing::Gate engine;
    // The outcome of the row before would otherwise pass for this one's.
    outcome_.reset();
    open({.primaryAction = AppAlertAction{&AppLocalizations::saveButtonLabel, AppButtonStyle::primary,
                                          [&]() -> QCoro::Task<> { co_await engine.wait(); }}});
    EXPECT_TRUE(testing::pressEnter(dialog_));
    testing::settle();
    EXPECT_FALSE(buttonLabelled(dialog_, "Save")->isEnabled());
    EXPECT_TRUE(buttonLabelled(dialog_, "Cancel")->isEnabled());

    row.close(dialog_);
    ASSERT_TRUE(closed());
    EXPECT_EQ(*outcome_, row.result);
    // The call answers after all; nothing reaches the alert that is gone.
    engine.open();
    testing::settle();
  }
}

TEST_F(AlertDialog, AFailingActionLeavesTheDialogOpenAndUsable) {
  int runs = 0;
  open({.primaryAction = AppAlertAction{&AppLocalizations::saveButtonLabel, AppButtonStyle::primary,
                                        [&]() -> QCoro::Task<> {
                                          ++runs;
                                          throw std::runtime_error("disk full");
                                          // Never reached; it makes the lambda a coroutine, so the
                                          // exception arrives through the task that the alert
                                          // awaits.
                                          co_return;
                                        }}});
  EXPECT_TRUE(testing::pressEnter(dialog_));
  testing::settle();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(outcome_.has_value());
  // Still the same dialog, not a new one opened in its place, and its Save can be pressed for
  // another try.
  EXPECT_EQ(openDialog(), dialog_);
  EXPECT_TRUE(buttonLabelled(dialog_, "Save")->isEnabled());

  QTest::mouseClick(buttonLabelled(dialog_, "Cancel"), Qt::LeftButton);
  ASSERT_TRUE(closed());
  EXPECT_EQ(*outcome_, AppAlertResult::cancel);
}

}  // namespace
}  // namespace glowmere
