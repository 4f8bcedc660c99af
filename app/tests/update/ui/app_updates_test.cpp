/*
 * Drives the update widgets in a window and checks which dialogs open, what labels and buttons
 * they hold, and which controller state lies behind them. A test prepares the release or the
 * running version first, then shows the window, then takes the controller from
 * startedController(), since the first check works with whatever is in place by then. Results that
 * arrive later are polled with qWaitFor under a time limit. Where nothing more may happen,
 * settle() runs before the check, so that an unwanted dialog or log entry has had its chance to
 * appear.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <optional>

#include "await_task.h"
#include "kit/widgets/app_progress_bar.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/plain_text_support.h"
#include "release_test_documents.h"
#include "update/client/update_failure_log.h"
#include "update/core/update_error.h"
#include "update_ui_fixture.h"

namespace glowmere::update::testing_support {
namespace {

using glowmere::testing::buttonLabelled;
using ::testing::ElementsAre;

class AppUpdatesTest : public UpdateUiTest {
 protected:
  // A label that matches no button ends only this helper: a gtest ASSERT returns from the function
  // it stands in, so the calling test runs on with the failure recorded.
  void click(QWidget* root, const QString& label) {
    AppButton* button = buttonLabelled(root, label);
    ASSERT_NE(button, nullptr) << label.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
};

TEST_F(AppUpdatesTest, AnOfferAtStartOpensOneDialogAfterTheFrameAndRemindMeLaterLeavesItClosed) {
  // The dialog is due on the way into the offer, and opens only once that change is delivered.
  std::vector<std::size_t> dialogsWhenOffered;
  AppUpdatesOptions options = testOptions();
  // The factory is wrapped so that the handler is connected before anyone else gets the
  // controller, and no state change can be missed. The capture copies the old factory into make
  // before the assignment replaces it; calling options.makeController from inside would call this
  // lambda again.
  options.makeController = [&, make = options.makeController](UpdateRecoveryStore& store) {
    std::unique_ptr<VernaLiftController> made = make(store);
    // The raw pointer is captured by value because the local made is moved out on return, while
    // the object it points to stays where it is.
    QObject::connect(made.get(), &VernaLiftController::stateChanged, [&, controller = made.get()] {
      if (std::holds_alternative<UpdateAvailable>(controller->state())) {
        dialogsWhenOffered.push_back(openDialogs().size());
      }
    });
    return made;
  };
  showWindow(QLocale(QLocale::English), std::move(options));
  VernaLiftController& controller = startedController();
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(controller.state()));
  // One entry of 0 says two things: the offer was announced exactly once, and no dialog was open
  // at that moment.
  EXPECT_THAT(dialogsWhenOffered, ElementsAre(0u));
  EXPECT_TRUE(listener().dialogShown());
  ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
  glowmere::testing::settle();
  // Counted after settle(), so a second dialog for the same offer would show up here.
  EXPECT_EQ(openDialogs().size(), 1u);
  AppDialog* dialog = updateDialog();
  EXPECT_EQ(dialog->box()->size(), QSize(420, 200));
  EXPECT_THAT(labelsOf(dialog), ElementsAre("Update available", "Version 1.5.0"));
  // The order is the reverse of the one in the content's button list, where the primary button
  // comes last.
  EXPECT_THAT(buttonsOf(dialog), ElementsAre("Download", "Skip this version", "Remind me later"));

  click(dialog, QStringLiteral("Remind me later"));
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialogs().empty(); }, 5000));
  EXPECT_FALSE(listener().dialogShown());
  // Putting the offer off closes the dialog but leaves the state alone. The offer is therefore
  // still there during the settle() below, and the dialog must stay closed all the same.
  EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(controller.state()));
  glowmere::testing::settle();
  EXPECT_TRUE(openDialogs().empty());
}

// An offer opens its dialog only while the listener is on screen: one due before the window is first
// shown waits for it, and one due after the window closed opens nothing that would keep the
// application running.
TEST_F(AppUpdatesTest, AnOfferOpensItsDialogOnlyWhileTheWindowIsShown) {
  // Built by hand instead of with showWindow(), because the widgets have to exist for a while
  // without being shown.
  listener_ = new AppUpdateDialogListener(new QWidget);
  holder_ = new AppUpdates(listener_, testOptions());
  window_ = std::make_unique<AppLocalizationsScope>(holder_, QLocale(QLocale::English));
  window_->resize(900, 600);
  // The offer is reached while the window is still hidden, so the missing dialog below is not due
  // to a missing offer.
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(startedController().state()));
  glowmere::testing::settle();
  EXPECT_TRUE(openDialogs().empty());

  window_->show();
  ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
  // The dialog is closed before the window is, so the last count of open dialogs starts from none.
  click(updateDialog(), QStringLiteral("Remind me later"));
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialogs().empty(); }, 5000));

  window_->close();
  checkManually();
  // The manual check still finds the offer after the window has closed; only the dialog is held
  // back.
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(updates().controller()->state()));
  glowmere::testing::settle();
  EXPECT_TRUE(openDialogs().empty());
}

TEST_F(AppUpdatesTest, DownloadTurnsTheSameDialogIntoProgressThenReadyAndRestartNowInstalls) {
  showWindow(QLocale(QLocale::English), testOptions());
  VernaLiftController& controller = startedController();
  ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
  // Kept to compare with later: a dialog that was closed and opened again would have another
  // content object.
  AppUpdateDialog* content = updateDialogContent();
  // Set before the click so that it applies from the first byte, which gives the polls below time
  // to see the download under way.
  slowBytes_ = true;
  click(updateDialog(), QStringLiteral("Download"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return content->progressBar() != nullptr; }, 5000));
  EXPECT_THAT(labelsOf(content), ElementsAre("Update available", "Downloading update…"));
  EXPECT_THAT(buttonsOf(content), ElementsAre("Close"));
  // The bar is looked up and checked for null on each poll, since the content may have dropped it
  // once the download is over.
  ASSERT_TRUE(QTest::qWaitFor([&] { return content->progressBar() && content->progressBar()->value() > 0.0; },
                              10000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::holds_alternative<UpdateReadyToInstall>(controller.state()); }, 30000));
  EXPECT_EQ(updateDialogContent(), content) << "the same dialog follows the controller";
  EXPECT_THAT(labelsOf(content), ElementsAre("Update available", "The update is ready to install."));
  EXPECT_THAT(buttonsOf(content), ElementsAre("Restart now", "Not now"));

  click(updateDialog(), QStringLiteral("Restart now"));
  // The install request has to reach the platform handler, and the state has to follow; the two
  // are awaited one after the other because either may lag.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !handler_.callsOf("installUpdate").empty(); }, 10000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::holds_alternative<UpdateInstalling>(controller.state()); }, 10000));
  EXPECT_EQ(updateDialogContent(), content);
  EXPECT_THAT(labelsOf(content), ElementsAre("Update available", "Installing update…"));
  // While installing there is no button at all, not even one to close the dialog.
  EXPECT_TRUE(buttonsOf(content).isEmpty());
}

TEST_F(AppUpdatesTest, ADownloadRunningWhenTheHolderGoesAwayEndsBeforeTheControllerIsDeleted) {
  // The window closes while the dialog's download runs: the download ends in the controller that
  // started it (staged, or failed by its verification), and only then does the controller go.
  const struct {
    // The name labels the row in failure output. With corruptArtifact the download is to end in
    // UpdateFailed, otherwise in UpdateReadyToInstall.
    const char* name;
    bool corruptArtifact;
    bool staged;
  } rows[] = {{"completes", false, true}, {"fails", true, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    corruptArtifact_ = row.corruptArtifact;
    // The row before left this switched on; it is cleared for the start and set again just before
    // the download.
    slowBytes_ = false;
    showWindow(QLocale(QLocale::English), testOptions());
    VernaLiftController& controller = startedController();
    ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
    slowBytes_ = true;
    click(updateDialog(), QStringLiteral("Download"));
    // The first received bytes prove that the transfer is running, so the window is not closed
    // before it began or in the moment between the click and the state change.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto* downloading = std::get_if<UpdateDownloading>(&controller.state());
          return downloading != nullptr && downloading->receivedBytes > 0;
        },
        10000));
    // A QPointer turns null when its object is destroyed, so it can be asked about the controller
    // after the reference has gone stale.
    const QPointer<VernaLiftController> alive(&controller);
    std::optional<UpdateState> endState;
    // The end state is copied out when the tasks end, because the controller can no longer be
    // asked once it is deleted.
    QObject::connect(&controller, &VernaLiftController::tasksEnded, [&] { endState = controller.state(); });
    ASSERT_GT(controller.runningTasks(), 0);

    // Resetting the window destroys the widgets in it. The plain pointers to the holder and the
    // listener would then dangle, so both are cleared before the next row or the teardown can use
    // them.
    window_.reset();
    holder_ = nullptr;
    listener_ = nullptr;
    // Checked straight after the reset: the controller has to outlive its holder for as long as
    // the download runs.
    EXPECT_FALSE(alive.isNull()) << "deleted while its download runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 30000));
    // Fails if the controller was deleted without announcing the end of its tasks.
    ASSERT_TRUE(endState.has_value());
    EXPECT_EQ(std::holds_alternative<UpdateReadyToInstall>(*endState), row.staged);
    EXPECT_EQ(std::holds_alternative<UpdateFailed>(*endState), !row.staged);
  }
}

// The release server's texts may hold anything: the dialog shows its message as it is.
TEST_F(AppUpdatesTest, AFreshInstallMessageLikeMarkupShowsAsItIs) {
  const QString message = glowmere::testing::kMarkupName;
  setMember(
      release_.item(), QStringLiteral("freshInstall"),
      JsonValue::object({{QStringLiteral("downloadUrl"), JsonValue::string("https://example.invalid/get")},
                         {QStringLiteral("message"), JsonValue::string(message)}}));
  // Published before the window is shown, since the check at start reads what the server holds
  // then.
  release_.publishOn(server_);
  showWindow(QLocale(QLocale::English), testOptions());
  // The freshInstall entry alone turns the offer into a state of its own, in place of
  // UpdateAvailable.
  ASSERT_TRUE(std::holds_alternative<UpdateFreshInstallRequired>(startedController().state()));
  ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
  EXPECT_TRUE(glowmere::testing::showsAsItIs(*updateDialog(), message));
}

TEST_F(AppUpdatesTest, AMandatoryOfferShowsOnlyDownload) {
  release_.item().insert_or_assign(QStringLiteral("mandatory"), JsonValue::boolean(true));
  release_.publishOn(server_);
  showWindow(QLocale(QLocale::English), testOptions());
  VernaLiftController& controller = startedController();
  ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
  // The window must be exposed before a key press is sent to it, or the press might not arrive.
  ASSERT_TRUE(glowmere::testing::exposed(updateDialog()));
  EXPECT_THAT(buttonsOf(updateDialog()), ElementsAre("Download"));
  // Enter presses the primary button.
  EXPECT_TRUE(glowmere::testing::pressEnter(updateDialog()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::holds_alternative<UpdateReadyToInstall>(controller.state()); }, 30000));
  // The mandatory flag carries over from the offer to the staged update: "Not now" is missing here
  // as well.
  EXPECT_THAT(buttonsOf(updateDialog()), ElementsAre("Restart now"));
}

TEST_F(AppUpdatesTest, ReadyAfterASupportPolicyBlockShowsOnlyRestartNow) {
  // The policy belongs to the whole index, whereas the mandatory flag and the freshInstall entry
  // are set on the single release item. The running version lies below the minimum of 1.2.0, so
  // the check ends in a block instead of an offer.
  release_.index.insert_or_assign(
      QStringLiteral("supportPolicy"),
      jsonOf(R"({"minimumSupportedVersion":"1.2.0","enforcedAfter":"2026-01-01T00:00:00Z"})"));
  release_.publishOn(server_);
  showWindow(QLocale(QLocale::English), testOptions());
  VernaLiftController& controller = startedController();
  ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
  AppUpdateDialog* content = updateDialogContent();
  EXPECT_THAT(
      labelsOf(content),
      ElementsAre("Update required", "This version is no longer supported. Please update to continue."));
  EXPECT_THAT(buttonsOf(content), ElementsAre("Download"));
  click(updateDialog(), QStringLiteral("Download"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::holds_alternative<UpdateReadyToInstall>(controller.state()); }, 30000));
  EXPECT_EQ(updateDialogContent(), content);
  // The block has to be remembered across the download. Ready on its own would also offer "Not
  // now", as it does after an ordinary offer.
  EXPECT_THAT(buttonsOf(content), ElementsAre("Restart now"));
}

TEST_F(AppUpdatesTest, AFailingManualCheckShowsTheAlertAndAnOpenDialogShowsTheFailure) {
  // The running version equals the published 1.5.0, so the start finds nothing to offer and no
  // dialog is open when the checks begin to fail.
  runVersion("1.5.0", "150");
  showWindow(QLocale(QLocale::English), testOptions());
  VernaLiftController& controller = startedController();
  ASSERT_TRUE(std::holds_alternative<UpdateIdle>(controller.state()));
  failChecks();
  checkManually();
  ASSERT_TRUE(QTest::qWaitFor([] { return !openDialogs().empty(); }, 5000));
  glowmere::testing::settle();
  ASSERT_EQ(openDialogs().size(), 1u) << "no update dialog for a failure";
  AppDialog* alert = openDialogs().front();
  EXPECT_EQ(updateDialog(), nullptr);
  EXPECT_EQ(alert->box()->height(), 140);
  EXPECT_THAT(labelsOf(alert), ElementsAre("Update check failed.", "An error occurred. Please try again."));
  EXPECT_THAT(buttonsOf(alert), ElementsAre("Close"));
  // Cleared away so that the two dialogs counted further down are the update dialog and the new
  // alert.
  closeAllDialogs();

  // An offer opens the dialog; a failing manual check then turns it into the failure.
  runVersion("1.0.0", "100");
  // This check succeeds again because a running version is known once more: failChecks() works by
  // making it unavailable, as the error text below shows.
  checkManually();
  ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
  AppUpdateDialog* content = updateDialogContent();
  failChecks();
  checkManually();
  // The failure shows twice: in the alert that answers the manual check, and in the update dialog
  // that was already open.
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialogs().size() == 2; }, 5000));
  EXPECT_EQ(updateDialogContent(), content);
  EXPECT_THAT(labelsOf(content), ElementsAre("Update failed", "An error occurred. Please try again."));
  const auto* failed = std::get_if<UpdateFailed>(&controller.state());
  ASSERT_NE(failed, nullptr);
  const QString errorText = describeUpdateError(failed->error);
  EXPECT_EQ(errorText, "Bad state: Current app version is unavailable.");
  const auto* details = content->findChild<QPlainTextEdit*>();
  ASSERT_NE(details, nullptr);
  // The details box holds the full error text, while the labels keep to the general message. It
  // must be selectable so that a user can copy it.
  EXPECT_EQ(details->toPlainText(), errorText);
  EXPECT_TRUE(details->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  EXPECT_THAT(buttonsOf(content), ElementsAre("Retry", "Close"));
}

TEST_F(AppUpdatesTest, EachNewErrorWritesTheFailureLogOnce) {
  // With the published version running there is no offer, so the failures below are the only thing
  // to log.
  runVersion("1.5.0", "150");
  showWindow(QLocale(QLocale::English), testOptions());
  VernaLiftController& controller = startedController();
  failChecks();
  checkManually();
  ASSERT_TRUE(QTest::qWaitFor([this] { return failureLogWarnings() == 1; }, 5000));
  // Two exception_ptr values are equal only when they refer to the same exception object, so this
  // tells a repeated announcement from a new error with the same text.
  const std::exception_ptr first = std::get<UpdateFailed>(controller.state()).error;
  // A skip announces the same failed state again: the same error object is not logged twice.
  controller.makeSkipUpdate();
  glowmere::testing::settle();
  EXPECT_EQ(std::get<UpdateFailed>(controller.state()).error, first);
  EXPECT_EQ(failureLogWarnings(), 1);

  // The second check fails for the same reason but throws a new object, which counts as a new
  // error and brings the warnings from 1 to 2.
  checkManually();
  ASSERT_NE(std::get<UpdateFailed>(controller.state()).error, first);
  ASSERT_TRUE(QTest::qWaitFor([this] { return failureLogWarnings() == 2; }, 5000));
  glowmere::testing::settle();
  EXPECT_EQ(failureLogWarnings(), 2);
  QFile written(updateFailureLogPath());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << updateFailureLogPath().toStdString();
  EXPECT_THAT(written.readAll().toStdString(),
              ::testing::HasSubstr("Error: Bad state: Current app version is unavailable."));
}

// The update client's folder replaced by a file: the install that finds it fails, and its failure log
// takes the folder's place once the file is moved aside; the next install hands off.
TEST_F(AppUpdatesTest, AnInstallThatFindsAFileForItsFolderLogsItsFailureThenTheNextInstalls) {
  const QString folder = QFileInfo(updateFailureLogPath()).absolutePath();
  // Only the parent is created; the last part of the path is left free for the file.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
  QFile planted(folder);
  // Opening for writing is enough to create the file, and it is closed again empty.
  ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
  planted.close();
  AppUpdatesOptions options = testOptions();
  // The default folder replaces the one from testOptions(), so that the install meets the planted
  // file on the path the failure log uses.
  options.applicationSupportFolder = AppUpdatesOptions::defaultApplicationSupportFolder;
  showWindow(QLocale(QLocale::English), std::move(options));
  VernaLiftController& controller = startedController();
  // The controller's tasks are awaited directly, without the dialog, so that the exception of the
  // failing install reaches the test.
  awaitTask(controller.downloadUpdate());
  EXPECT_THROW(awaitTask(controller.restartApp()), UpdateFormatError);
  ASSERT_TRUE(QTest::qWaitFor([this] { return failureLogWarnings() == 1; }, 5000));
  QFile written(updateFailureLogPath());
  // That the log can be opened at all shows that the folder now stands where the file was.
  ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << updateFailureLogPath().toStdString();
  EXPECT_THAT(written.readAll().toStdString(),
              ::testing::HasSubstr("Error: FormatException: Recovery marker folder is not a directory."));

  // The same controller installs without another download: the staged update survives the failed
  // attempt.
  awaitTask(controller.restartApp());
  EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller.state()));
  // One call in total, so the first attempt failed before it reached the platform.
  EXPECT_EQ(handler_.callsOf("installUpdate").size(), 1U);
}

TEST_F(AppUpdatesTest, EveryUpToDateCheckShowsItsAlert) {
  runVersion("1.5.0", "150");
  showWindow(QLocale(QLocale::English), testOptions());
  startedController();
  // Two rounds, because the second check gives the same result as the first and must raise its
  // alert even so.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    checkManually();
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialogs().size() == 1; }, 5000));
    AppDialog* alert = openDialogs().front();
    EXPECT_EQ(alert->box()->height(), 140);
    // Only this label is required; the alert may hold others beside it.
    EXPECT_THAT(labelsOf(alert), ::testing::Contains("Up to date."));
    EXPECT_THAT(buttonsOf(alert), ElementsAre("Close"));
    click(alert, QStringLiteral("Close"));
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialogs().empty(); }, 5000));
  }
}

TEST_F(AppUpdatesTest, WithoutAnApplicationSupportFolderThereIsNoController) {
  AppUpdatesOptions options = testOptions();
  // An empty path means that the platform names no folder, and the update client has nowhere to
  // keep its files.
  options.applicationSupportFolder = [] { return QString(); };
  showWindow(QLocale(QLocale::English), std::move(options));
  bool announced = false;
  QObject::connect(&updates(), &AppUpdatesState::controllerChanged, [&] { announced = true; });
  glowmere::testing::settle();
  EXPECT_EQ(updates().controller(), nullptr);
  EXPECT_FALSE(announced);
  checkManually();
  glowmere::testing::settle();
  // The manual check returns without a result, and without one neither an alert nor a dialog may
  // open.
  EXPECT_FALSE(updates().manualCheckResult().value().has_value());
  EXPECT_TRUE(openDialogs().empty());
  EXPECT_TRUE(handler_.calls().empty());
  // Nothing may have been asked of the platform or the server, neither at start nor by the manual
  // check.
  EXPECT_EQ(server_.requestCount(), 0);
}

TEST_F(AppUpdatesTest, OfFindsTheNearestHolderAndNoneWithoutOne) {
  showWindow(QLocale(QLocale::English), testOptions());
  // The search goes up from the widget it is given: the listener sits inside the holder, while the
  // lone widget below has no holder above it.
  EXPECT_EQ(AppUpdates::of(&listener()), &updates());
  QWidget outside;
  EXPECT_EQ(AppUpdates::of(&outside), nullptr);
  // The result is not needed; the call lets the controller finish starting before the fixture is
  // torn down.
  startedController();
}

}  // namespace
}  // namespace glowmere::update::testing_support
