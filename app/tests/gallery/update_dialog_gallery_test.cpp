#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>
#include <variant>
#include <vector>

#include "await_task.h"
#include "gallery/layout_faults.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/dialog_test_support.h"
#include "update/core/update_error.h"
#include "update/install/json_file_update_recovery_store.h"
#include "update/ui/app_update_dialog.h"
#include "update_ui_fixture.h"

namespace glowmere::update::testing_support {
namespace {

// The update dialog in both languages at the largest and the smallest window: the rows of the page
// gallery that need the update client's release server. Shots go beside the gallery's.
class UpdateDialogGallery : public UpdateUiTest {
 protected:
  struct Language {
    const char* name;
    QLocale locale;
  };
  static std::vector<Language> languages() {
    return {{"en", QLocale(QLocale::English)}, {"fr", QLocale(QLocale::French)}};
  }

  static void SetUpTestSuite() { AppMaterial::install(*qApp); }

  // A new window in the language, its controller started over what the folders hold.
  VernaLiftController& restart(const Language& language) {
    closeAllDialogs();
    window_.reset();
    glowmere::testing::settle();
    showWindow(language.locale, testOptions());
    return startedController();
  }

  // Saves the open update dialog over its window at each size as "<view>_<w>x<h>_<language>.png" and
  // adds the layout faults found to `faults`.
  void shootAtBothSizes(const char* view, const Language& language, QStringList& faults) {
    for (const QSize size : {QSize(1280, 720), QSize(500, 400)}) {
      const QString row = QStringLiteral("%1 %2x%3 %4")
                              .arg(QLatin1String(view))
                              .arg(size.width())
                              .arg(size.height())
                              .arg(QLatin1String(language.name));
      SCOPED_TRACE(row.toStdString());
      window_->resize(size);
      AppDialog* dialog = updateDialog();
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == size && dialog->size() == size; }, 5000));
      glowmere::testing::settle();
      QImage image = window_->grab().toImage();
      QPainter(&image).drawImage(0, 0, dialog->grab().toImage());
      QDir().mkpath(QStringLiteral(GALLERY_SCREENSHOT_DIR));
      EXPECT_TRUE(image.save(QStringLiteral(GALLERY_SCREENSHOT_DIR "/%1_%2x%3_%4.png")
                                 .arg(QLatin1String(view))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(QLatin1String(language.name))));
      std::vector<glowmere::testing::LayoutFault> found = glowmere::testing::findLayoutFaults(dialog);
      for (auto& fault : glowmere::testing::findDialogBoxFaults(dialog->box(), window_.get()))
        found.push_back(fault);
      for (const auto& fault : found)
        faults << row + QStringLiteral(": ") + fault.widget + QLatin1Char(' ') + fault.fault;
    }
  }
};

TEST_F(UpdateDialogGallery, TheOfferedReleaseAtBothWindowSizesInBothLanguages) {
  QStringList faults;
  for (const Language& language : languages()) {
    ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(restart(language).state()));
    ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
    shootAtBothSizes("update_available", language, faults);
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// The failure a start shows when the install helper left the last install for an administrator: the
// dialog does not open by itself for a failure, so it is opened over it.
TEST_F(UpdateDialogGallery, AnInstallLeftForAnAdministratorAtBothWindowSizesInBothLanguages) {
  const QString transactionId = QStringLiteral("0b7e2f4c-5d1a-4e8b-9c3f-2a6d8e1f0c57");
  handler_.answer(
      "resolvePendingInstallTransactionAfterExit",
      runner::ChannelValue(runner::ChannelValue::Map{{"transactionId", transactionId.toStdString()},
                                                     {"state", "manualActionRequired"},
                                                     {"resultCode", "rejected"}}));
  QStringList faults;
  for (const Language& language : languages()) {
    JsonFileUpdateRecoveryStore(folders_.data() +
                                QStringLiteral("/glowmere/verna_lift/pending-install-stable.json"))
        .writePendingInstall(UpdateInstallRecoveryMarker::pendingV3(
            {.appVersion = QStringLiteral("1.0.0+100"),
             .createdAt = UpdateInstant::fromMicroseconds(1797187000000000),
             .diagnosticsText = std::nullopt,
             .expectedPackageId = QStringLiteral("glowmere"),
             .stageProvenanceSha256 = QString(64, QLatin1Char('a')),
             .stagingPath = folders_.data() + QStringLiteral("/verna_lift_stage_gallery"),
             .transactionId = transactionId,
             .updateBuildNumber = 150,
             .updateVersion = QStringLiteral("1.5.0")}));
    VernaLiftController& controller = restart(language);
    const auto* failed = std::get_if<UpdateFailed>(&controller.state());
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(failed->leftForAdministrator);
    openAppDialog(&listener(), new AppUpdateDialog(controller),
                  {.height = AppUpdateDialogListener::kDialogHeight,
                   .width = AppUpdateDialogListener::kDialogWidth,
                   .growToContent = true});
    shootAtBothSizes("update_left_for_administrator", language, faults);
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// A retry in the session whose install the helper refused while an earlier one is left for an
// administrator: the refused install's marker stands in the way until the next start, and the dialog,
// open since the offer, says what lets updates through.
TEST_F(UpdateDialogGallery, ARetryRefusedWhileAnInstallIsLeftForAnAdministratorInBothLanguages) {
  JsonFileUpdateRecoveryStore store(folders_.data() +
                                    QStringLiteral("/glowmere/verna_lift/pending-install-stable.json"));
  handler_.answer(
      "installUpdate",
      runner::PlatformError{"helperExited", "The install helper exited with code 5 before it answered.",
                            runner::ChannelValue::Map{{"exitCode", 5}}});
  QStringList faults;
  for (const Language& language : languages()) {
    store.clearPendingInstall();
    store.writeAdministratorNote(QStringLiteral("0b7e2f4c-5d1a-4e8b-9c3f-2a6d8e1f0c57"));
    VernaLiftController& controller = restart(language);
    ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(controller.state()));
    ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
    for (int attempt = 0; attempt < 2; ++attempt) {
      awaitTask([&]() -> QCoro::Task<void> {
        co_await controller.checkForUpdates();
        co_await controller.downloadUpdate();
        try {
          co_await controller.restartApp();
        } catch (const std::exception&) {
          // The refusal is the state shown below.
        }
      }());
    }
    const auto* failed = std::get_if<UpdateFailed>(&controller.state());
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(failed->leftForAdministrator);
    ASSERT_EQ(describeUpdateError(failed->error),
              QStringLiteral("Bad state: A pending install must be recovered before another install."));
    shootAtBothSizes("update_retry_left_for_administrator", language, faults);
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

}  // namespace
}  // namespace glowmere::update::testing_support
