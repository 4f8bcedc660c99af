/*
 * Runs the import dialog against fake file choices and importers, and checks its phases, message
 * line and callbacks. The ImportFlow tests build the dialog's content widget alone and drive its
 * model directly; their fakes finish without suspending, so results are read right after start()
 * or skip(). The AppImportDialogFrame tests open the real dialog and use keys, clicks or reject(),
 * with a gate where an importer has to be held halfway. They call settle() after such steps,
 * before looking at what followed.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include <stdexcept>

#include "dialog_test_support.h"
#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_import_dialog.h"

namespace glowmere {
namespace {

using testing::buttonLabelled;
using testing::openDialog;

// No value stands for a cancelled choice, while an empty list is a choice without files.
ImportDialogModel::FileChooser choose(std::optional<QStringList> paths) {
  return [paths]() -> QCoro::Task<std::optional<QStringList>> { co_return paths; };
}

// Fails the files whose name is a key of `failures`, with that text; "throw" throws instead.
struct FakeImporter {
  QMap<QString, QString> failures;
  // The name of the stored record each path replaces.
  QMap<QString, QString> replaces;
  // Paths are recorded before the outcome is decided, so failing files appear here too.
  QStringList calls;
  QStringList progress;
  // Must be set before the import starts, or no progress lines are recorded.
  AppImportDialog* screen = nullptr;

  // The returned function points back to this object, which must therefore outlive it. The maps
  // are read at each call, and failures are looked up before replacements, so a path listed in
  // both fails.
  ImportDialogModel::Importer importer() {
    return [this](const QString& path) -> QCoro::Task<ImportOutcome> {
      calls << path;
      if (screen) progress << screen->messageLine();
      if (failures.value(path) == "throw") throw std::runtime_error("socket closed");
      if (failures.contains(path)) co_return ImportOutcome{.error = failures.value(path)};
      if (replaces.contains(path)) co_return ImportOutcome{.replaced = replaces.value(path)};
      co_return ImportOutcome{};
    };
  }
};

class ImportFlow : public ::testing::Test {
 protected:
  void build(std::optional<QStringList> paths) {
    screen_ = std::make_unique<AppImportDialog>(choose(std::move(paths)), fake_.importer(),
                                                [this] { ++finishes_; });
    screen_->setLocale(QLocale(QLocale::English));
    fake_.screen = screen_.get();
    // Connected before start(), because a cancelled choice asks for closing during that very call
    // and would otherwise go uncounted.
    connect();
    screen_->model().start();
  }
  void connect() {
    QObject::connect(&screen_->model(), &ImportDialogModel::closeRequested, [this] { ++closeRequests_; });
  }

  // Declared before screen_ and so destroyed after it, since the widget's importer points into
  // this object.
  FakeImporter fake_;
  std::unique_ptr<AppImportDialog> screen_;
  int finishes_ = 0;
  int closeRequests_ = 0;
};

TEST_F(ImportFlow, StopsOnAFailingFileAndSkipGoesOn) {
  fake_.failures = {{"b.json", "not an effect"}};
  build(QStringList{"a.json", "b.json", "c.json"});
  ImportDialogModel& model = screen_->model();
  // "b.json" is the second of three files and fails, so the batch halts there: two progress lines,
  // index 1, and "c.json" not yet requested.
  EXPECT_EQ(fake_.progress, (QStringList{"Importing file 1 of 3", "Importing file 2 of 3"}));
  ASSERT_EQ(model.phase(), ImportPhase::showError);
  EXPECT_EQ(model.index(), 1);
  EXPECT_EQ(screen_->messageLine(), "Error importing b.json: not an effect");

  model.skip();
  EXPECT_EQ(fake_.calls, (QStringList{"a.json", "b.json", "c.json"}));
  ASSERT_EQ(model.phase(), ImportPhase::finished);
  // The skipped file does not count.
  EXPECT_EQ(screen_->messageLine(), "2 files imported.");
  // Reaching the finished phase does not run the finish callback by itself.
  EXPECT_EQ(finishes_, 0);
}

TEST_F(ImportFlow, FailuresOfEveryKindEndInTheErrorPhase) {
  struct Row {
    const char* name;
    std::optional<QStringList> paths;
    bool chooserThrows;
    QMap<QString, QString> failures;
    QString line;
  };
  const Row rows[] = {
      {"importer throws",
       QStringList{"a.json"},
       false,
       {{"a.json", "throw"}},
       "Error importing a.json: " + import_errors::unexpected + "socket closed"},
      {"chooser throws", std::nullopt, true, {}, import_errors::selectingFiles + "no portal"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Assignment clears the contents but keeps the object in place, so the importer held by the
    // previous row's widget still points to something valid. It also resets screen to null, so
    // this test records no progress.
    fake_ = {};
    fake_.failures = row.failures;
    ImportDialogModel::FileChooser chooser = choose(row.paths);
    if (row.chooserThrows) {
      chooser = []() -> QCoro::Task<std::optional<QStringList>> {
        throw std::runtime_error("no portal");
        // Never reached, but it makes the lambda a coroutine. The exception is then stored in the
        // task and surfaces where the task is awaited, instead of escaping from the plain call.
        co_return std::nullopt;
      };
    }
    screen_ = std::make_unique<AppImportDialog>(chooser, fake_.importer(), [this] { ++finishes_; });
    screen_->setLocale(QLocale(QLocale::English));
    screen_->model().start();
    ASSERT_EQ(screen_->model().phase(), ImportPhase::showError);
    EXPECT_EQ(screen_->messageLine(), row.line);
  }
  // After a failed choice, Skip finishes at once with nothing imported.
  screen_->model().skip();
  EXPECT_EQ(screen_->model().phase(), ImportPhase::finished);
  EXPECT_EQ(screen_->messageLine(), "No files imported.");
}

TEST_F(ImportFlow, ACancelledChoiceClosesWithoutFinishing) {
  // Both a missing choice and an empty list count as no file chosen.
  for (const auto& paths : {std::optional<QStringList>(), std::optional<QStringList>(QStringList{})}) {
    closeRequests_ = 0;
    build(paths);
    EXPECT_EQ(closeRequests_, 1);
    EXPECT_TRUE(screen_->model().noFileChosen());
    EXPECT_EQ(finishes_, 0);
  }
}

TEST_F(ImportFlow, TheResultLineSpeaksTheWidgetsLanguage) {
  build(QStringList{"a", "b", "c"});
  EXPECT_EQ(screen_->messageLine(), "3 files imported.");
  // The locale changes after the import has finished, so the line must be worded anew from the
  // result and not kept as finished text.
  screen_->setLocale(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(screen_->messageLine(), QString::fromUtf8("3 fichiers importés."));
}

TEST_F(ImportFlow, TheSummaryNamesTheRecordsTheImportReplaced) {
  // "b" is in both maps and fails, so "Rain" must not be named. Of four files three are imported,
  // and "c" replaces nothing, which leaves "Fire" and "Snow".
  fake_.replaces = {{"a", "Fire"}, {"b", "Rain"}, {"d", "Snow"}};
  fake_.failures = {{"b", "not an effect"}};
  build(QStringList{"a", "b", "c", "d"});
  screen_->model().skip();
  // The skipped file replaced nothing.
  EXPECT_EQ(screen_->messageLine(), "3 files imported.\nReplaced: Fire, Snow");
  screen_->setLocale(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(screen_->messageLine(), QString::fromUtf8("3 fichiers importés.\nRemplacés : Fire, Snow"));
}

// The dialog itself: Enter follows the row on screen, Cancel and Finish close it.
TEST(AppImportDialogFrame, EnterSkipsThenFinishesAndIsIgnoredWhileImporting) {
  testing::Gate gate;
  int finishes = 0;
  QStringList calls;
  // "a" fails at once and brings up the error row, while "b" waits at the gate and keeps the
  // dialog in its importing state until the test opens it.
  auto importer = [&](const QString& path) -> QCoro::Task<ImportOutcome> {
    calls << path;
    if (path == "a") co_return ImportOutcome{.error = "bad"};
    co_await gate.wait();
    co_return ImportOutcome{};
  };
  showAppImportDialog(
      nullptr, importer, [&] { ++finishes; }, choose(QStringList{"a", "b"}));
  AppDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::exposed(dialog));
  EXPECT_EQ(dialog->size(), QSize(200, 200));

  EXPECT_TRUE(testing::pressEnter(dialog));  // Skip
  testing::settle();
  EXPECT_EQ(calls, (QStringList{"a", "b"}));
  EXPECT_FALSE(testing::pressEnter(dialog));  // importing: no row
  gate.open();
  testing::settle();
  EXPECT_TRUE(testing::pressEnter(dialog));  // Finish
  // The callback has run by the time the key press returns, whereas the dialog is looked for again
  // after settling.
  EXPECT_EQ(finishes, 1);
  testing::settle();
  EXPECT_EQ(openDialog(), nullptr);
}

TEST(AppImportDialogFrame, ClosingMidImportStopsTheBatch) {
  testing::Gate gate;
  int finishes = 0;
  QStringList calls;
  auto importer = [&](const QString& path) -> QCoro::Task<ImportOutcome> {
    calls << path;
    co_await gate.wait();
    co_return ImportOutcome{};
  };
  showAppImportDialog(
      nullptr, importer, [&] { ++finishes; }, choose(QStringList{"a", "b"}));
  ASSERT_NE(openDialog(), nullptr);
  // Closes while "a" is still held at the gate. Opening the gate afterwards lets that import
  // complete, and the batch must then neither go on to "b" nor report a finish.
  openDialog()->reject();
  testing::settle();
  gate.open();
  testing::settle();
  EXPECT_EQ(calls, QStringList{"a"});
  EXPECT_EQ(finishes, 0);
}

TEST(AppImportDialogFrame, AnErrorOnALongPathShowsItsReasonWhole) {
  // Eight repeated folders give a long path without spaces, which is hard to wrap and could push
  // the reason after it out of view.
  const QString path = "/home/someone/" + QString("exported-light-shows/").repeated(8) + "sunrise.gmeffect";
  auto importer = [](const QString&) -> QCoro::Task<ImportOutcome> {
    co_return ImportOutcome{.error = "not an effect file: bad"};
  };
  showAppImportDialog(
      nullptr, importer, [] {}, choose(QStringList{path}));
  AppDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::exposed(dialog));
  testing::settle();
  QLabel* line = nullptr;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    // Searches the whole dialog, so the message is told apart from other labels by how its text
    // begins.
    if (label->isVisible() && label->text().startsWith("Error importing")) line = label;
  }
  ASSERT_NE(line, nullptr);
  EXPECT_LE(line->minimumSizeHint().width(), line->width());
  EXPECT_LE(line->heightForWidth(line->width()), line->height());
  dialog->reject();
  testing::settle();
}

TEST(AppImportDialogFrame, CancelClosesAtOnceWithoutFinishing) {
  int finishes = 0;
  auto importer = [](const QString&) -> QCoro::Task<ImportOutcome> {
    co_return ImportOutcome{.error = "bad"};
  };
  showAppImportDialog(
      nullptr, importer, [&] { ++finishes; }, choose(QStringList{"a", "b"}));
  AppDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // The caption comes from the dialog's own localization, so the button is found whatever language
  // the test runs in.
  QTest::mouseClick(buttonLabelled(dialog, AppLocalizations::of(*dialog).cancelButtonLabel()),
                    Qt::LeftButton);
  testing::settle();
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_EQ(finishes, 0);
}

}  // namespace
}  // namespace glowmere
