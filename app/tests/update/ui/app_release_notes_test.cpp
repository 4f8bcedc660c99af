#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <memory>
#include <optional>

#include "bridge/stand_in_fixture.h"
#include "counting_releases.h"
#include "kit/markdown/app_markdown.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/plain_text_support.h"
#include "update/client/update_failure_log.h"
#include "update/ui/app_release_notes_dialog.h"
#include "update/ui/release_notes_wrapper.h"
#include "update_ui_fixture.h"

namespace glowmere::update {
namespace {

using ::testing::ElementsAre;
using testing_support::CountingReleases;
using testing_support::openDialogs;
using testing_support::updateDialog;
using testing_support::UpdateUiTest;

// Finds the notes dialog by the content widget inside it, so that other open dialogs are passed
// over. Returns null when there is none, which the tests use to wait both for its opening and for
// its closing.
AppDialog* notesDialog() {
  for (AppDialog* dialog : testing_support::openDialogs()) {
    if (dialog->findChild<AppReleaseNotesDialog*>() != nullptr) return dialog;
  }
  return nullptr;
}

// A window with the release notes wrapper around a home page, over a source of release operations;
// warnings of "glowmere.updates" are kept.
class ReleaseNotesWindow {
 public:
  // The wrapper works on the given source by reference, so a test must declare the source before
  // this window for it to be destroyed later.
  explicit ReleaseNotesWindow(engine::AppReleasesApi& releases) {
    // Subscribed before the wrapper exists, so that nothing it logs while starting is missed. The
    // filter looks at the logger name alone, so messages of any level are collected.
    facility_.subscribe([this](const logging::LogRecord& record) {
      if (record.loggerName == kUpdateLoggerName) warnings.append(record.message);
    });
    window_ = std::make_unique<ReleaseNotesWrapper>(new QWidget, releases, facility_);
    // The size from which the dialog's expected 800 by 400 follows: 0.8 of 1000 and 0.8 of 500.
    window_->resize(1000, 500);
    window_->show();
    // A constructor cannot use the fatal ASSERT macros, which return from the function, so a
    // failure here is recorded and the test goes on.
    EXPECT_TRUE(glowmere::testing::exposed(window_.get()));
  }
  // Dialogs close while their window still exists, then the window goes. Settling comes last,
  // while the log facility and the source are still alive, so that leftover events do not run into
  // the next test.
  ~ReleaseNotesWindow() {
    testing_support::closeAllDialogs();
    window_.reset();
    glowmere::testing::settle();
  }
  // The log subscription holds the address of this object, so it must not be copied.
  ReleaseNotesWindow(const ReleaseNotesWindow&) = delete;
  ReleaseNotesWindow& operator=(const ReleaseNotesWindow&) = delete;

  QWidget& window() { return *window_; }
  QStringList warnings;

 private:
  // Declared before the window so that it is destroyed after it; the wrapper is built on this
  // facility.
  logging::LogFacility facility_{logging::LogClock::system()};
  std::unique_ptr<ReleaseNotesWrapper> window_;
};

TEST(ReleaseNotesWrapper, NoNewReleaseMakesNoOtherCallAndShowsNothing) {
  CountingReleases releases;
  releases.newRelease = false;
  ReleaseNotesWindow notes(releases);
  ASSERT_TRUE(QTest::qWaitFor([&] { return releases.isNewReleaseCalls == 1; }, 5000));
  // The awaited call proves that the check began. Without settling, the zero counts below could be
  // read before a wrong follow-up call had been made.
  glowmere::testing::settle();
  EXPECT_EQ(releases.versionCalls, 0);
  EXPECT_EQ(releases.notesCalls, 0);
  EXPECT_EQ(releases.acknowledgeCalls, 0);
  EXPECT_TRUE(testing_support::openDialogs().empty());
}

TEST(ReleaseNotesWrapper, AFailingEngineCallEndsTheCheckWithoutADialog) {
  // Covers the calls that come before the dialog, one failing per round. Source and window are new
  // each time, so warnings and counts of one round cannot satisfy the next.
  for (auto failing : {CountingReleases::Operation::isNewRelease, CountingReleases::Operation::latestVersion,
                       CountingReleases::Operation::notes}) {
    SCOPED_TRACE(static_cast<int>(failing));
    CountingReleases releases;
    releases.failing = failing;
    ReleaseNotesWindow notes(releases);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.warnings.isEmpty(); }, 5000));
    glowmere::testing::settle();
    // Matches the whole list: the check stops at the first failure and logs it once, in the same
    // words for each of the three calls.
    EXPECT_THAT(notes.warnings,
                ElementsAre("The release notes could not be read: The engine refused the call."));
    EXPECT_TRUE(testing_support::openDialogs().empty());
  }
}

TEST(ReleaseNotesWrapper, EmptyNotesStillShowTheTitleAndOk) {
  CountingReleases releases;
  // Relies on the defaults of the source: a new release, version 1.5.0 and no notes.
  ReleaseNotesWindow notes(releases);
  ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() != nullptr; }, 5000));
  AppDialog* dialog = notesDialog();
  EXPECT_EQ(dialog->box()->size(), QSize(800, 400)) << "0.8 of the window";
  EXPECT_THAT(testing_support::labelsOf(dialog), ElementsAre("Updated to 1.5.0"));
  EXPECT_THAT(testing_support::buttonsOf(dialog), ElementsAre("OK"));
  // The notes view is still created when there is no text for it.
  EXPECT_EQ(dialog->findChild<AppMarkdown*>()->toPlainText(), QString());
  EXPECT_EQ(testing_support::openDialogs().size(), 1u);
}

// The version text comes from the engine: the title shows it as it is, never as markup.
TEST(ReleaseNotesWrapper, AVersionLikeMarkupShowsAsItIsInTheTitle) {
  CountingReleases releases;
  releases.version = glowmere::testing::kMarkupName;
  ReleaseNotesWindow notes(releases);
  ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() != nullptr; }, 5000));
  EXPECT_TRUE(glowmere::testing::showsAsItIs(*notesDialog(),
                                             QStringLiteral("Updated to ") + glowmere::testing::kMarkupName));
}

// The notes open only while the wrapper is on screen: due before the window is first shown they wait
// for it, and due after it closed they open no window that would keep the application running.
TEST(ReleaseNotesWrapper, OpensTheNotesOnlyWhileTheWindowIsShown) {
  CountingReleases releases;
  logging::LogFacility facility{logging::LogClock::system()};
  auto beforeShow = std::make_unique<ReleaseNotesWrapper>(new QWidget, releases, facility);
  beforeShow->resize(1000, 500);
  // Gives the check time to finish while the window is hidden, so that the notes are due and only
  // the showing is lacking.
  glowmere::testing::settle();
  EXPECT_EQ(notesDialog(), nullptr);
  beforeShow->show();
  ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() != nullptr; }, 5000));
  // The first dialog and wrapper are removed completely, so that the final check can concern only
  // the second wrapper.
  testing_support::closeAllDialogs();
  beforeShow.reset();
  glowmere::testing::settle();

  auto closed = std::make_unique<ReleaseNotesWrapper>(new QWidget, releases, facility);
  closed->resize(1000, 500);
  closed->show();
  // No wait stands between show() and close(), so notes that come due once events run find the
  // window already closed.
  closed->close();
  glowmere::testing::settle();
  EXPECT_EQ(notesDialog(), nullptr);
}

// A home that notes whether the notes dialog already existed when it first painted.
class FirstPaintWatch : public QWidget {
 public:
  // Stays empty until the first paint, which tells "never painted" apart from "painted without a
  // dialog".
  std::optional<bool> dialogAtFirstPaint;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Only the first paint counts: a later one, with the dialog open, must not overwrite the
    // answer.
    if (!dialogAtFirstPaint) dialogAtFirstPaint = notesDialog() != nullptr;
  }
};

// The notes' own window must not hold up the window's first frame: notes due when the window is
// shown open once it has painted.
TEST(ReleaseNotesWrapper, NotesDueAtTheFirstShowOpenAfterTheHomesFirstPaint) {
  CountingReleases releases;
  logging::LogFacility facility{logging::LogClock::system()};
  // A plain pointer kept for reading the result; it is used only while the wrapper around it is
  // alive.
  auto* home = new FirstPaintWatch;
  auto wrapper = std::make_unique<ReleaseNotesWrapper>(home, releases, facility);
  wrapper->resize(1000, 500);
  // Lets the notes come due before the window is shown. Otherwise the dialog could be late simply
  // because the answers were.
  glowmere::testing::settle();
  wrapper->show();
  ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() != nullptr; }, 5000));
  ASSERT_TRUE(home->dialogAtFirstPaint.has_value());
  EXPECT_FALSE(*home->dialogAtFirstPaint);
  testing_support::closeAllDialogs();
  wrapper.reset();
  glowmere::testing::settle();
}

TEST(ReleaseNotesWrapper, AFailedAcknowledgementIsLoggedAndTheDialogClosesAllTheSame) {
  CountingReleases releases;
  releases.failing = CountingReleases::Operation::acknowledge;
  ReleaseNotesWindow notes(releases);
  ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() != nullptr; }, 5000));
  QTest::mouseClick(glowmere::testing::buttonLabelled(notesDialog(), QStringLiteral("OK")), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() == nullptr; }, 5000));
  // One attempt only: a failed acknowledgement is not repeated.
  EXPECT_EQ(releases.acknowledgeCalls, 1);
  EXPECT_THAT(notes.warnings,
              ElementsAre("The release could not be acknowledged: The engine refused the call."));
}

TEST(AppReleaseNotesDialog, NotesTakeTheirHeadingRuleAndPaddingLooks) {
  const AppMarkdownStyle style = AppReleaseNotesDialog::notesStyle();
  const AppThemeData theme = AppMaterial::themeData();
  EXPECT_EQ(style.paragraph, theme.text(TextRole::bodyMedium));
  EXPECT_EQ(style.h1, theme.text(TextRole::titleMedium));
  EXPECT_EQ(style.h2, theme.text(TextRole::titleSmall));
  EXPECT_EQ(style.horizontalPadding, 20);
  // The blank line before "---" matters: directly under the paragraph it would turn that text into
  // a heading instead of drawing a rule.
  AppMarkdown view(QStringLiteral("# New\n\nFaster scenes.\n\n---\n\n## Fixes\n"), style);
  const QTextFrameFormat frame = view.document()->rootFrame()->frameFormat();
  EXPECT_EQ(frame.leftMargin(), 20);
  EXPECT_EQ(frame.rightMargin(), 20);
  int rules = 0;
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
    if (!AppMarkdownDocument::isDrawnRule(block)) continue;
    ++rules;
    // Qt draws a line of its own for a block with this property, so it must be absent where the
    // document draws the rule itself, in the colour checked next.
    EXPECT_FALSE(block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
    EXPECT_EQ(block.blockFormat().property(AppMarkdownDocument::kRuleColor).value<QColor>().rgba(),
              theme.dividerColor);
  }
  // Also guards the loop, whose checks would pass unseen if no block were recognised as a rule.
  EXPECT_EQ(rules, 1);
}

// Over the engine stand-in, whose store starts with the notes of the running release due.
class ReleaseNotesOverTheEngine : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    // The base fixture comes first because the engine is reached through api(); TearDown goes the
    // opposite way and shuts the engine down before the base cleans up.
    StandInTest::SetUp();
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  }
  void TearDown() override {
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }
  // Asks the engine directly and so leaves the call counts of a CountingReleases untouched.
  bool due() { return *engine::testing::awaitTask(api().qxrootApiAppReleasesIsNewRelease()).value; }
};

TEST_F(ReleaseNotesOverTheEngine, OkAcknowledgesAndANewWrapperThenShowsNothing) {
  ASSERT_TRUE(due());
  {
    CountingReleases releases(api());
    ReleaseNotesWindow notes(releases);
    ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() != nullptr; }, 5000));
    // The expected title is built from the engine's own answer, so the test does not depend on a
    // particular version number.
    const QString version =
        *engine::testing::awaitTask(api().qxrootApiAppReleasesGetLatestReleaseVersion()).value;
    EXPECT_THAT(testing_support::labelsOf(notesDialog()),
                ElementsAre(QStringLiteral("Updated to ") + version));
    EXPECT_FALSE(notesDialog()->findChild<AppMarkdown*>()->toPlainText().isEmpty());
    QTest::mouseClick(glowmere::testing::buttonLabelled(notesDialog(), QStringLiteral("OK")), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return releases.acknowledgeCalls == 1 && notesDialog() == nullptr; }, 5000));
    // The count shows that the call was made, not that the engine has taken it in, so the engine
    // itself is polled until the notes are no longer due.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !due(); }, 5000));
  }
  // A fresh source starts its counts at zero, so the single call awaited below belongs to the
  // second wrapper. The first one ended with its block.
  CountingReleases again(api());
  ReleaseNotesWindow notes(again);
  ASSERT_TRUE(QTest::qWaitFor([&] { return again.isNewReleaseCalls == 1; }, 5000));
  glowmere::testing::settle();
  EXPECT_EQ(again.versionCalls, 0);
  EXPECT_EQ(notesDialog(), nullptr);
}

TEST_F(ReleaseNotesOverTheEngine, EscapeLeavesTheNotesDue) {
  // Declared outside the block so that the count can be read after the window is gone, which
  // includes anything done while closing.
  CountingReleases releases(api());
  {
    ReleaseNotesWindow notes(releases);
    ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() != nullptr; }, 5000));
    AppDialog* dialog = notesDialog();
    // The key goes to the focused widget as it would for a user, or to the dialog itself when
    // nothing in it has focus.
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() == nullptr; }, 5000));
  }
  EXPECT_EQ(releases.acknowledgeCalls, 0);
  // Closing without OK acknowledges nothing, so the engine would offer the same notes again.
  EXPECT_TRUE(due());
}

// The notes wrapper inside the update dialog listener, as the home page sits in the application.
class NotesAndUpdateDialog : public UpdateUiTest {};

TEST_F(NotesAndUpdateDialog, TheNotesAndTheUpdateDialogAreOpenTogether) {
  CountingReleases releases;
  releases.notes = QStringLiteral("## Fixes\n\n- Scenes load faster.\n");
  // The last argument puts the notes wrapper around the home before the window is shown, with the
  // fixture's own log facility.
  showWindow(QLocale(QLocale::English), testOptions(),
             [&](QWidget* home) { return new ReleaseNotesWrapper(home, releases, facility_); });
  startedController();
  ASSERT_TRUE(QTest::qWaitFor([] { return notesDialog() != nullptr && updateDialog() != nullptr; }, 5000));
  EXPECT_EQ(openDialogs().size(), 2u);
  // Closing one leaves the other.
  notesDialog()->reject();
  // Gives the update dialog time to close too, in case the two were tied together, before it is
  // checked to be still open.
  glowmere::testing::settle();
  EXPECT_NE(updateDialog(), nullptr);
  EXPECT_EQ(releases.acknowledgeCalls, 0);
}

}  // namespace
}  // namespace glowmere::update
