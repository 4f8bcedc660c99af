/*
 * Brings up the application's main window and follows it from the first show to the close: its
 * size and position, the progress ring or failure page before the home page, the holders around
 * each page, the rail, the language and the shutdown. Tests script stored sizes, failures and
 * gates through root_; a closed gate keeps the size read, the engine start or the shutdown pending
 * until the test opens it. The delayed size write follows clock_, which the tests move with
 * advanceTo, while window events need the real event loop and are awaited for up to kWaitMs. Tests
 * that need several windows call dropApp() between them.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <limits>

#include "editors/signal_history.h"
#include "frame/frame_test_support.h"
#include "frame/home.h"
#include "frame/status_widget.h"
#include "frame/window_manager.h"
#include "kit/data/app_events_relay.h"
#include "kit/data/app_lifecycle.h"
#include "kit/navigation/app_navigation.h"
#include "kit/navigation/app_rail.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/plain_text_support.h"
#include "pages/library/library.h"
#include "pages/scenes/scenes_page.h"
#include "pages/settings/settings.h"
#include "update/ui/app_updates.h"

namespace glowmere::testing {
namespace {

using std::chrono::milliseconds;

class AppStartTest : public FrameTest {};

TEST_F(AppStartTest, ASmallStoredSizeStillGivesTheMinimumCentredShownAndFocused) {
  storeSize(300, 200);
  App& root = makeApp();
  WidgetWindowManager windows(root);
  ASSERT_TRUE(settled(onWindowReady(windows, root_)));
  EXPECT_TRUE(root.isVisible());
  // The stored 300 x 200 is below the minimum in both directions, so both must be raised.
  EXPECT_GE(root.width(), 500);
  EXPECT_GE(root.height(), 400);
  // The frame's geometry is dependable only once the window is on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  const QPoint screenCentre = root.screen()->availableGeometry().center();
  // The allowed 4 pixels are the horizontal and vertical distances added together, which leaves
  // room for rounding in both centres.
  EXPECT_LE((root.frameGeometry().center() - screenCentre).manhattanLength(), 4);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
}

TEST_F(AppStartTest, AStoredSizeBeyondTheScreenIsBoundedByTheScreen) {
  // The last two values do not fit an int, and C++ leaves such a conversion undefined, so they can
  // only be bounded while they are still doubles.
  const double huge[] = {33000.0, 1.0e12, std::numeric_limits<double>::infinity()};
  for (const double stored : huge) {
    SCOPED_TRACE(stored);
    storeSize(stored, stored);
    App& root = makeApp();
    WidgetWindowManager windows(root);
    ASSERT_TRUE(settled(onWindowReady(windows, root_)));
    const QSize available = root.screen()->availableGeometry().size();
    EXPECT_TRUE(root.isVisible());
    EXPECT_LE(root.width(), available.width());
    EXPECT_LE(root.height(), available.height());
    // Without a lower bound, a size that had collapsed to zero or below would pass the two checks
    // above.
    EXPECT_GE(root.width(), 500);
    dropApp();
  }
}

// A window manager on the test's display while it lives: it frames every window with a title bar.
class FramingWindowManager {
 public:
  FramingWindowManager() {
    const QString ready = folder_.filePath(QStringLiteral("ready"));
    openbox_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                               QStringLiteral("touch ") + ready});
    // A started process is not yet a working window manager. openbox runs its startup command once
    // it is up, so the file that the command touches is the sign to go on. The folder is new for
    // each instance, so no older file can give that sign too early.
    started_ =
        openbox_.waitForStarted() && QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, kWaitMs);
  }
  // Waits for the process to end, so that a later test on the same display does not find its
  // windows framed.
  ~FramingWindowManager() {
    openbox_.terminate();
    openbox_.waitForFinished();
  }
  FramingWindowManager(const FramingWindowManager&) = delete;
  FramingWindowManager& operator=(const FramingWindowManager&) = delete;

  bool started() const { return started_; }

 private:
  // Declared before the process and so removed after it, since the startup command writes into
  // this folder.
  QTemporaryDir folder_;
  QProcess openbox_;
  bool started_ = false;
};

// Beyond the screen, and exactly the screen's available area: framed, either would reach past it.
TEST_F(AppStartTest, AStoredSizeAsLargeAsTheScreenOrLargerKeepsTheTitleBarOnTheScreen) {
  // Has to run before the window is made, so that the window is framed from its first show.
  const FramingWindowManager manager;
  ASSERT_TRUE(manager.started());
  const QSize screenSize = QGuiApplication::primaryScreen()->availableGeometry().size();
  for (const QSize stored : {QSize(33000, 33000), screenSize}) {
    SCOPED_TRACE(::testing::Message() << "stored " << stored.width() << "x" << stored.height());
    storeSize(stored.width(), stored.height());
    App& root = makeApp();
    WidgetWindowManager windows(root);
    ASSERT_TRUE(settled(onWindowReady(windows, root_)));
    const QRect available = root.screen()->availableGeometry();
    const auto framedOnScreen = [&] {
      // The frame differs from the window's own size only once the title bar is on. Without that
      // condition a window not yet framed could pass just by lying on the screen.
      return root.frameGeometry().size() != root.size() && available.contains(root.frameGeometry());
    };
    EXPECT_TRUE(QTest::qWaitFor(framedOnScreen, kWaitMs))
        << "frame " << root.frameGeometry().width() << "x" << root.frameGeometry().height() << " at "
        << root.frameGeometry().x() << "," << root.frameGeometry().y() << " on " << available.width() << "x"
        << available.height();
    dropApp();
  }
}

TEST_F(AppStartTest, AFailedSizeReadStillShowsAndFocusesTheWindow) {
  App& root = makeApp();
  root_.failSizeRead = true;
  WidgetWindowManager windows(root);
  // Uses awaitVoid and not settled() because the failure itself is checked: onWindowReady passes
  // it on to its caller, yet the window has been shown.
  const auto prepared = engine::testing::awaitVoid(onWindowReady(windows, root_));
  EXPECT_EQ(engine::testing::failureMessage(prepared.failure), "the stored size cannot be read");
  EXPECT_TRUE(root.isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
}

TEST_F(AppStartTest, ABurstOfResizesWritesOnceTheLastSizeHalfASecondLater) {
  storeSize(900, 600);
  makeApp();
  showReady();
  // Resizes are written only after the stored size has been read, as the next test shows, so the
  // burst must not begin earlier.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app()->rememberedSize().has_value(); }, kWaitMs));
  for (const QSize size : {QSize(910, 610), QSize(920, 620), QSize(930, 630)}) {
    app()->resize(size);
    // Each size must reach the window before the clock moves, or several resizes could arrive as
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app()->size() == size; }, kWaitMs));
    // The resizes come at 0, 100 and 200 ms, each restarting the half-second delay. At 300 ms
    // nothing has been written. The step to 800 ms below passes the 700 ms at which the last size
    // falls due.
    clock_.advanceTo(clock_.now() + milliseconds(100));
  }
  EXPECT_TRUE(root_.sizesWritten.empty());
  clock_.advanceTo(clock_.now() + milliseconds(500));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return app()->rememberedSize() == engine::UIConfig(930, 630); }, kWaitMs));
  // Comparing the whole list also shows that 910 x 610 and 920 x 620 were never written.
  EXPECT_EQ(root_.sizesWritten, (std::vector<QSize>{QSize(930, 630)}));
}

TEST_F(AppStartTest, ALayoutBeforeTheSizeIsReadOrWhileHiddenWritesNothing) {
  storeSize(900, 600);
  // Closed before the window is made, so the read is still pending when the resize arrives.
  root_.readSizeGate.close();
  makeApp();
  showReady();
  app()->resize(700, 500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app()->size() == QSize(700, 500); }, kWaitMs));
  // Twice the delay of a write, so one that had been scheduled would have come by now.
  clock_.advanceTo(clock_.now() + milliseconds(1000));
  EXPECT_TRUE(root_.sizesWritten.empty()) << "before the read";
  // Hidden before the gate opens, so the read completes on a hidden window and only the hiding can
  // hold back the next write.
  app()->hide();
  root_.readSizeGate.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app()->rememberedSize().has_value(); }, kWaitMs));
  app()->resize(800, 550);
  clock_.advanceTo(clock_.now() + milliseconds(1000));
  EXPECT_TRUE(root_.sizesWritten.empty()) << "while hidden";
}

TEST_F(AppStartTest, OnlyTheRingShowsUntilTheEngineHasStarted) {
  storeOnboarding(false, std::nullopt);
  root_.initializeGate.close();
  App& root = makeApp();
  root.show();
  // With the size and the onboarding state both read, the engine's start is the only thing left to
  // wait for, so the missing home page below is due to that alone.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return root.rememberedSize().has_value() && root.onboardingState().has_value(); }, kWaitMs));
  EXPECT_NE(root.progressRing(), nullptr);
  EXPECT_TRUE(root.progressRing()->isVisible());
  EXPECT_EQ(root.home(), nullptr);
  EXPECT_EQ(root.findChild<StatusWidget*>(), nullptr);
  root_.initializeGate.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return root.home() != nullptr; }, kWaitMs));
  // Checked without another wait: the ring must already be gone when the home page exists.
  EXPECT_EQ(root.progressRing(), nullptr);
  EXPECT_TRUE(root.engineReady());
}

TEST_F(AppStartTest, AFailedEngineStartShowsTheEnginesMessageAndStillClosesThroughTheLifecycle) {
  // Only the title is translated. The engine's message must read the same under both locales.
  const std::vector<std::tuple<QLocale, QString>> rows{
      {QLocale(QLocale::English), "The light engine could not be started."},
      {QLocale(QLocale::French), "Le moteur d'éclairage n'a pas pu démarrer."},
  };
  for (const auto& [locale, title] : rows) {
    SCOPED_TRACE(locale.name().toStdString());
    // The engine's message may hold anything: it shows as it is.
    root_.initializeFailure = QStringLiteral("no audio backend ") + kMarkupName;
    App& root = makeApp(locale);
    root.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.startFailure() != nullptr; }, kWaitMs));
    EXPECT_EQ(root.progressRing(), nullptr);
    EXPECT_EQ(root.findChild<QLabel*>(QStringLiteral("engineStartFailed"))->text(), title);
    EXPECT_EQ(root.findChild<QLabel*>(QStringLiteral("engineMessage"))->text(), root_.initializeFailure);
    EXPECT_TRUE(showsAsItIs(*root.startFailure(), *root_.initializeFailure));

    root_.shutdownGate.close();
    // The count carries over from one row to the next, so it is compared with its value before the
    // close and not with a fixed number.
    const int before = root_.shutdownsCompleted;
    root.close();
    // Gives the close event real time to be handled, so that a window closing too early would be
    // hidden by the check below.
    QTest::qWait(50);
    EXPECT_TRUE(root.isVisible()) << "the close waits for the engine's shutdown";
    root_.shutdownGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.isVisible(); }, kWaitMs));
    EXPECT_GT(root_.shutdownsCompleted, before);
    dropApp();
  }
}

TEST_F(AppStartTest, EveryPageLiesInsideTheHolderChainInItsOrder) {
  makeApp();
  showReady();
  std::vector<QString> chain;
  // Climbs from the page to the top window, so the innermost holder is listed first. Other widgets
  // on the way are passed over, but a missing, repeated or misplaced holder changes the list.
  for (QWidget* widget = app()->home()->rail()->topPage(); widget; widget = widget->parentWidget()) {
    if (qobject_cast<StatusWidget*>(widget)) chain.push_back("StatusWidget");
    if (qobject_cast<AppEvents*>(widget)) chain.push_back("AppEvents");
    if (qobject_cast<SignalHistory*>(widget)) chain.push_back("SignalHistory");
    if (qobject_cast<AppNavigation*>(widget)) chain.push_back("AppNavigation");
    if (qobject_cast<update::AppUpdates*>(widget)) chain.push_back("AppUpdates");
    if (qobject_cast<AppLifecycle*>(widget)) chain.push_back("AppLifecycle");
    if (qobject_cast<AppMaterial*>(widget)) chain.push_back("AppMaterial");
  }
  EXPECT_EQ(chain, (std::vector<QString>{"StatusWidget", "AppEvents", "SignalHistory", "AppNavigation",
                                         "AppUpdates", "AppLifecycle", "AppMaterial"}));
}

TEST_F(AppStartTest, TheRailLeadsToScenesTheLibraryAndSettingsAndOnlyTheLibraryHasNoId) {
  makeApp();
  showReady();
  AppRail& rail = *app()->home()->rail();
  EXPECT_NE(rail.topPage()->findChild<ScenesPage*>(), nullptr);
  ASSERT_TRUE(settled(rail.selectDestination(1)));
  EXPECT_NE(rail.topPage()->findChild<Library*>(), nullptr);
  // Goes back to index 0 first, so that a request for the library that did work would show as
  // index 1. The refused request still settles without a failure.
  ASSERT_TRUE(settled(rail.selectDestinationById(QStringLiteral("scenes"))));
  EXPECT_EQ(rail.selectedIndex(), 0);
  ASSERT_TRUE(settled(rail.selectDestinationById(QStringLiteral("library"))));
  EXPECT_EQ(rail.selectedIndex(), 0) << "the Library is reached only by the user";
  ASSERT_TRUE(settled(rail.selectDestinationById(QStringLiteral("settings"))));
  EXPECT_EQ(rail.selectedIndex(), 2);
  EXPECT_NE(rail.topPage()->findChild<Settings*>(), nullptr);
}

TEST_F(AppStartTest, ClosingTheWindowWaitsForTheEnginesShutdown) {
  makeApp();
  showReady();
  // Closed only after the window is ready, so the start is not affected and the close alone is
  // held up.
  root_.shutdownGate.close();
  app()->close();
  QTest::qWait(50);
  EXPECT_TRUE(app()->isVisible());
  EXPECT_EQ(root_.shutdownsCompleted, 0);
  root_.shutdownGate.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app()->isVisible(); }, kWaitMs));
  EXPECT_EQ(root_.shutdownsCompleted, 1);
}

TEST_F(AppStartTest, TheSystemLanguageChoosesTheCatalogueAndAnyOtherGivesEnglish) {
  // Only the language decides, not the territory: Canadian French gets the French catalogue.
  // German has none here and falls back to English, for the locale as well as the labels.
  const std::vector<std::tuple<QLocale, QLocale::Language, QString, QString>> rows{
      {QLocale(QLocale::German, QLocale::Germany), QLocale::English, "Scenes", "Settings"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale::English, "Scenes", "Settings"},
      {QLocale(QLocale::French, QLocale::Canada), QLocale::French, "Scènes", "Paramètres"},
  };
  for (const auto& [system, language, scenes, settings] : rows) {
    SCOPED_TRACE(system.name().toStdString());
    makeApp(system);
    showReady();
    EXPECT_EQ(app()->locale().language(), language);
    QStringList labels;
    for (QLabel* label : app()->home()->rail()->findChildren<QLabel*>()) labels << label->text();
    // Looks for the two labels among all those in the rail, which also holds others, such as the
    // library's.
    EXPECT_TRUE(labels.contains(scenes)) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains(settings)) << labels.join('|').toStdString();
    dropApp();
  }
}

}  // namespace
}  // namespace glowmere::testing
