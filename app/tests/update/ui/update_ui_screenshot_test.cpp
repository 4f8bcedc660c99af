#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <functional>
#include <ostream>

#include "await_task.h"
#include "counting_releases.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/dialog_test_support.h"
#include "release_test_documents.h"
#include "screenshots.h"
#include "update/ui/release_notes_wrapper.h"
#include "update_ui_fixture.h"

namespace glowmere::update::testing_support {
namespace {

struct Language {
  const char* code;
  QLocale locale;
};

void PrintTo(const Language& language, std::ostream* out) {
  *out << language.code;
}

// Every view of the update dialog, both alerts and the release notes, in one language: each is
// checked for its size, its dark background and its button order, and saved for review.
class UpdateUiScreenshots : public UpdateUiTest, public ::testing::WithParamInterface<Language> {
 protected:
  // As the application shows them: with the theme installed.
  static void SetUpTestSuite() { AppMaterial::install(*qApp); }

  QString name(const char* view) const {
    return QString::fromLatin1(GetParam().code) + QLatin1Char('-') + view;
  }

  // A new window over the release as published now; its controller once started.
  VernaLiftController& restart(std::function<QWidget*(QWidget*)> inner = {}) {
    closeAllDialogs();
    if (holder_ != nullptr && updates().controller() != nullptr) awaitTask(updates().controller()->startup());
    window_.reset();
    glowmere::testing::settle();
    // A hand-off of an earlier window leaves its pending install; each window starts without one.
    QFile::remove(folders_.data() + QStringLiteral("/glowmere/verna_lift/pending-install-stable.json"));
    release_.publishOn(server_);
    showWindow(GetParam().locale, testOptions(), std::move(inner));
    return startedController();
  }

  // Opens the update dialog over the controller's current state and checks it.
  void shootUpdateDialog(const char* view) {
    SCOPED_TRACE(view);
    closeAllDialogs();
    AppDialog* dialog = openAppDialog(&listener(), new AppUpdateDialog(*updates().controller()),
                                      {.height = AppUpdateDialogListener::kDialogHeight,
                                       .width = AppUpdateDialogListener::kDialogWidth,
                                       .growToContent = true});
    ASSERT_TRUE(glowmere::testing::exposed(dialog));
    glowmere::testing::settle();
    // 420 x 200 unless its texts need more, as the French buttons do.
    const QSize box = dialog->box()->size();
    EXPECT_GE(box.width(), 420);
    EXPECT_GE(box.height(), 200);
    expectShot(*dialog, view, box);
  }

  void expectShot(const AppDialog& dialog, const char* view, QSize size) {
    EXPECT_EQ(dialog.box()->size(), size);
    const QImage image = screenshotOf(dialog, name(view));
    EXPECT_EQ(image.size(), size);
    EXPECT_TRUE(hasDarkBackground(image));
    EXPECT_TRUE(primaryButtonIsLeftmost(dialog));
  }

  // The one alert a manual check shows.
  void shootAlert(const char* view) {
    SCOPED_TRACE(view);
    closeAllDialogs();
    checkManually();
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialogs().size() == 1; }, 5000));
    AppDialog* alert = openDialogs().front();
    ASSERT_TRUE(glowmere::testing::exposed(alert));
    // An alert is 300 x 140 unless its texts need more, as the French title and buttons do.
    const QSize box = alert->box()->size();
    EXPECT_GE(box.width(), 300);
    EXPECT_GE(box.height(), 140);
    expectShot(*alert, view, box);
  }
};

TEST_P(UpdateUiScreenshots, EveryDialogInTheDarkThemeWithThePrimaryButtonLeftmost) {
  VernaLiftController* controller = &restart();
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(controller->state()));
  shootUpdateDialog("available");

  slowBytes_ = true;
  const auto download = controller->downloadUpdate();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto* downloading = std::get_if<UpdateDownloading>(&controller->state());
        return downloading != nullptr && downloading->receivedBytes > 0;
      },
      10000));
  shootUpdateDialog("downloading");
  ASSERT_TRUE(QTest::qWaitFor([&] { return download.isReady(); }, 30000));
  slowBytes_ = false;
  ASSERT_TRUE(std::holds_alternative<UpdateReadyToInstall>(controller->state()));
  shootUpdateDialog("ready");
  awaitTask(controller->restartApp());
  ASSERT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
  shootUpdateDialog("installing");

  runVersion("1.5.0", "150");
  controller = &restart();
  ASSERT_TRUE(std::holds_alternative<UpdateIdle>(controller->state()));
  shootUpdateDialog("idle");
  shootAlert("alert-up-to-date");

  failChecks();
  shootAlert("alert-failed");
  ASSERT_TRUE(std::holds_alternative<UpdateFailed>(controller->state()));
  shootUpdateDialog("failed");

  runVersion("1.0.0", "100");
  release_.index.insert_or_assign(
      QStringLiteral("supportPolicy"),
      jsonOf(R"({"minimumSupportedVersion":"1.2.0","enforcedAfter":"2026-01-01T00:00:00Z"})"));
  controller = &restart();
  ASSERT_TRUE(std::holds_alternative<UpdateBlockedBySupportPolicy>(controller->state()));
  shootUpdateDialog("blocked");

  release_.index.erase(QStringLiteral("supportPolicy"));
  setMember(release_.item(), QStringLiteral("freshInstall"),
            jsonOf(R"({"downloadUrl":"https://example.invalid/get"})"));
  controller = &restart();
  ASSERT_TRUE(std::holds_alternative<UpdateFreshInstallRequired>(controller->state()));
  shootUpdateDialog("fresh-install");

  CountingReleases releases;
  releases.notes = QStringLiteral(
      "# Glowmere 1.5.0\n\nScenes load faster and the effect editor shows **errors** by line.\n\n---\n\n"
      "## Fixes\n\n- MIDI bindings survive a restart.\n- Colour schemes keep their order.\n");
  setMember(release_.item(), QStringLiteral("freshInstall"), std::nullopt);
  runVersion("1.5.0", "150");
  restart([&](QWidget* home) { return new ReleaseNotesWrapper(home, releases, facility_); });
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialogs().size() == 1; }, 5000));
  AppDialog* notes = openDialogs().front();
  ASSERT_TRUE(glowmere::testing::exposed(notes));
  glowmere::testing::settle();
  expectShot(*notes, "release-notes", QSize(720, 480));
}

INSTANTIATE_TEST_SUITE_P(Languages, UpdateUiScreenshots,
                         ::testing::Values(Language{"en", QLocale(QLocale::English)},
                                           Language{"fr", QLocale(QLocale::French)}),
                         [](const ::testing::TestParamInfo<Language>& info) { return info.param.code; });

}  // namespace
}  // namespace glowmere::update::testing_support
