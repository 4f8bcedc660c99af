/*
 * Takes pictures of the frame in three states: while the engine starts, after a failed start, and
 * at home with the tutorial's welcome card. Each test goes through the languages one at a time and
 * builds a root, brings it into its state, takes the picture and drops the root. The state comes
 * from what the test sets beforehand on the engine spy or in the engine's store.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "frame/frame_test_support.h"
#include "frame/home.h"
#include "frame/status_widget.h"
#include "pages/settings/screenshot_test_support.h"

namespace glowmere::testing {
namespace {

// The frame in both languages, for review: PNGs below the build folder.
class FrameScreenshotsTest : public FrameTest {
 protected:
  // The language is the first two letters of the locale's name, so "starting" in French ends in
  // starting_fr.png.
  static QString file(const char* name, const QLocale& locale) {
    return QStringLiteral(FRAME_SCREENSHOT_DIR "/%1_%2.png")
        .arg(QString::fromUtf8(name), locale.name().left(2));
  }
};

const std::vector<QLocale> kLocales{QLocale(QLocale::English), QLocale(QLocale::French)};

TEST_F(FrameScreenshotsTest, TheRingWhileTheEngineStarts) {
  for (const QLocale& locale : kLocales) {
    SCOPED_TRACE(locale.name().toStdString());
    // The held call keeps the root in its starting state. dropApp() opens the gate again, so each
    // round has to close it anew.
    root_.initializeGate.close();
    App& root = makeApp(locale);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    shootScreen(&root, file("starting", locale), {});
    dropApp();
  }
}

TEST_F(FrameScreenshotsTest, TheFailedEngineStart) {
  const std::vector<QString> titles{"The light engine could not be started.",
                                    "Le moteur d'éclairage n'a pas pu démarrer."};
  for (std::size_t row = 0; row < kLocales.size(); ++row) {
    SCOPED_TRACE(kLocales[row].name().toStdString());
    // The spy throws this text from the initialize call, and the picture is given the same text
    // beside the translated title.
    root_.initializeFailure = QStringLiteral("No audio backend is available.");
    App& root = makeApp(kLocales[row]);
    root.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.startFailure() != nullptr; }, kWaitMs));
    shootScreen(&root, file("start_failed", kLocales[row]), {titles[row], "No audio backend is available."});
    dropApp();
  }
}

TEST_F(FrameScreenshotsTest, HomeWithTheStatusBoxAndTheWelcomeCard) {
  const auto devices =
      settled(api().qxrootApiAudioAudioDeviceList()).value_or(std::vector<engine::AudioConfig>{});
  ASSERT_FALSE(devices.empty());
  settled(api().qxrootApiAudioSetAudioDevice(devices.front()));
  const std::vector<QStringList> texts{{"Welcome to Glowmere", "Next", devices.front().name},
                                       {"Bienvenue dans Glowmere", "Suivant", devices.front().name}};
  for (std::size_t row = 0; row < kLocales.size(); ++row) {
    SCOPED_TRACE(kLocales[row].name().toStdString());
    // With no step stored the tutorial begins at its welcome card, whatever the round before has
    // saved.
    storeOnboarding(false, std::nullopt);
    makeApp(kLocales[row]);
    showReady();
    auto* status = app()->findChild<StatusWidget*>();
    // The card and the device's name arrive independently, so the picture waits for both.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app()->home()->overlay()->card() && status->deviceText() == devices.front().name; },
        kWaitMs));
    shootScreen(app(), file("home", kLocales[row]), texts[row]);
    dropApp();
  }
}

}  // namespace
}  // namespace glowmere::testing
