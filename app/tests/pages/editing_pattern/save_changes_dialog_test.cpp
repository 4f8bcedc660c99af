/*
 * Runs the save-changes question as a coroutine and checks its answer, how often each callback ran
 * and when the dialog closes. The fixture's open() starts ask(), which counts the callbacks in an
 * Outcome and stores the answer once the dialog's task returns; a test then presses buttons and
 * waits for the result with answered(). A Gate can hold the save back and a flag can make it
 * throw, so slow and failing writes are covered too.
 */
#include "pages/editing_pattern/save_changes_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>

#include <functional>
#include <stdexcept>
#include <vector>

#include "kit/l10n/app_localizations_scope.h"
#include "kit/widgets/dialog_test_support.h"

namespace glowmere {
namespace {

using testing::buttonLabelled;
using testing::openDialog;

struct Outcome {
  // Stays empty until the awaited dialog returns, which is how a test tells an open question from
  // one answered with false.
  std::optional<bool> answer;
  int saves = 0;
  int discards = 0;
};

QCoro::Task<> saveNow(Outcome* outcome, testing::Gate* writeGate, bool refuse) {
  // Counted before the gate and the throw, so a refused save still counts as one.
  ++outcome->saves;
  if (writeGate) co_await writeGate->wait();
  if (refuse) throw std::runtime_error("refused");
}

QCoro::Task<> ask(QWidget* parent, Outcome* outcome, testing::Gate* writeGate, bool refuse) {
  // Named values: g++ 12 destroys a temporary inside a co_await expression twice.
  std::function<QCoro::Task<>()> save = [outcome, writeGate, refuse] {
    return saveNow(outcome, writeGate, refuse);
  };
  std::function<QCoro::Task<>()> discard = [outcome]() -> QCoro::Task<> {
    ++outcome->discards;
    co_return;
  };
  // Written through a pointer into the fixture, so the fixture has to outlive this coroutine;
  // TearDown waits for it to finish.
  outcome->answer = co_await showSaveChangesDialog(parent, std::move(save), std::move(discard));
}

class SaveChangesDialog : public ::testing::Test {
 protected:
  void open(const QLocale& locale, testing::Gate* writeGate = nullptr, bool refuse = false) {
    window_ = std::make_unique<AppLocalizationsScope>(new QWidget(), locale);
    window_->resize(600, 400);
    window_->show();
    ASSERT_TRUE(testing::exposed(window_.get()));
    // Cleared before the new task starts, since the row loop calls open() four times on one
    // fixture and the counts would otherwise add up.
    outcome_ = {};
    task_ = ask(window_.get(), &outcome_, writeGate, refuse);
    dialog_ = openDialog();
    ASSERT_NE(dialog_, nullptr);
    ASSERT_TRUE(testing::exposed(dialog_));
  }
  void TearDown() override {
    // A test that ends with the question still open leaves the task suspended; rejecting the
    // dialog lets it finish.
    if (openDialog()) openDialog()->reject();
    EXPECT_TRUE(testing::finishes(task_));
    testing::settle();
  }
  // Checks the value as well as the end of the task, because tests dereference the answer right
  // after this.
  bool answered() { return testing::finishes(task_) && outcome_.answer.has_value(); }

  std::unique_ptr<AppLocalizationsScope> window_;
  QCoro::Task<> task_;
  AppDialog* dialog_ = nullptr;
  Outcome outcome_;
};

TEST_F(SaveChangesDialog, AnswersAfterEachWayOut) {
  struct Row {
    const char* name;
    std::function<void(AppDialog*)> press;
    bool answer;
    int saves;
    int discards;
  };
  // Save and Don't Save both answer true, so only the two counts tell these rows apart.
  const std::vector<Row> rows = {
      {"Save", [](AppDialog* d) { QTest::mouseClick(buttonLabelled(d, "Save"), Qt::LeftButton); }, true, 1,
       0},
      {"Don't Save", [](AppDialog* d) { QTest::mouseClick(buttonLabelled(d, "Don't Save"), Qt::LeftButton); },
       true, 0, 1},
      {"Cancel", [](AppDialog* d) { QTest::mouseClick(buttonLabelled(d, "Cancel"), Qt::LeftButton); }, false,
       0, 0},
      // Dismissing the question keeps the edits, as Cancel does.
      {"Escape", [](AppDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    open(QLocale(QLocale::English));
    EXPECT_NE(dialog_->findChild<QLabel*>(), nullptr);
    row.press(dialog_);
    ASSERT_TRUE(answered());
    EXPECT_EQ(*outcome_.answer, row.answer);
    EXPECT_EQ(outcome_.saves, row.saves);
    EXPECT_EQ(outcome_.discards, row.discards);
    testing::settle();
  }
}

TEST_F(SaveChangesDialog, SaveClosesOnlyOnceTheWriteIsDone) {
  testing::Gate write;
  open(QLocale(QLocale::English), &write);
  QTest::mouseClick(buttonLabelled(dialog_, "Save"), Qt::LeftButton);
  testing::settle();
  // The write still waits at the gate, so the same dialog has to be open and the answer empty.
  EXPECT_EQ(openDialog(), dialog_);
  EXPECT_FALSE(outcome_.answer.has_value());
  write.open();
  ASSERT_TRUE(answered());
  EXPECT_TRUE(*outcome_.answer);
}

TEST_F(SaveChangesDialog, AFailedWriteKeepsTheAlertOpenForTheOtherChoices) {
  open(QLocale(QLocale::English), nullptr, true);
  QTest::mouseClick(buttonLabelled(dialog_, "Save"), Qt::LeftButton);
  testing::settle();
  EXPECT_EQ(openDialog(), dialog_);
  EXPECT_FALSE(outcome_.answer.has_value());
  QTest::mouseClick(buttonLabelled(dialog_, "Don't Save"), Qt::LeftButton);
  ASSERT_TRUE(answered());
  EXPECT_TRUE(*outcome_.answer);
  // The one save is the refused attempt; together with one discard it shows that the second press
  // did not try the write again.
  EXPECT_EQ(outcome_.saves, 1);
  EXPECT_EQ(outcome_.discards, 1);
}

TEST_F(SaveChangesDialog, SpeaksFrench) {
  open(QLocale(QLocale::French));
  const QStringList labels = [this] {
    QStringList texts;
    for (QLabel* label : dialog_->findChildren<QLabel*>()) texts << label->text();
    return texts;
  }();
  EXPECT_TRUE(labels.contains(QStringLiteral("Modifications non enregistrées")));
  EXPECT_TRUE(labels.contains(QStringLiteral("Voulez-vous enregistrer vos modifications?")));
  EXPECT_NE(buttonLabelled(dialog_, QStringLiteral("Ne pas enregistrer")), nullptr);
  EXPECT_NE(buttonLabelled(dialog_, QStringLiteral("Enregistrer")), nullptr);
  EXPECT_NE(buttonLabelled(dialog_, QStringLiteral("Annuler")), nullptr);
}

}  // namespace
}  // namespace glowmere
