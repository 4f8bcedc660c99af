/*
 * Tests the About tab from its parts up to its place in the settings window. The status text is
 * checked as a plain function of the update state, then the version panel alone, then the panel
 * following a real update controller. The last tests put the tab into Settings and check that the
 * acknowledgements open on the tab's own navigator and that keyboard focus stays on the page.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include "await_task.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/app_localizations_scope.h"
#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/navigation/tab_controller.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_link_button.h"
#include "kit/widgets/focus_boundary.h"
#include "pages/about/about.h"
#include "pages/about/licenses.h"
#include "pages/about/version_information.h"
#include "pages/settings/settings.h"
#include "update_ui_fixture.h"

namespace glowmere {
namespace {

using namespace update;

// Upper bound in milliseconds for waits on asynchronous work; a wait ends as soon as its condition
// holds.
constexpr int kWaitMs = 10000;

// The text depends on the state and the localization alone, so the table needs neither a window
// nor a controller. A required fresh install reads the same as an available update, while a block
// by the support policy has a text of its own.
TEST(VersionInformationStatus, EachControllerStateShowsItsText) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fr = lookupAppLocalizations(QLocale(QLocale::French));
  struct Row {
    const char* name;
    UpdateState state;
    QString english;
    QString french;
  };
  const std::vector<Row> rows{
      {"idle", UpdateIdle{}, "Up to date.", QString::fromUtf8("À jour")},
      {"checking", UpdateChecking{}, "Checking for update...",
       QString::fromUtf8("Vérification des mises à jour...")},
      {"available", UpdateAvailable{}, "Update available", QString::fromUtf8("Mise à jour disponible")},
      {"fresh install", UpdateFreshInstallRequired{}, "Update available",
       QString::fromUtf8("Mise à jour disponible")},
      {"blocked", UpdateBlockedBySupportPolicy{}, "Update required",
       QString::fromUtf8("Mise à jour requise")},
      {"downloading", UpdateDownloading{}, QString::fromUtf8("Downloading update…"),
       QString::fromUtf8("Téléchargement de la mise à jour…")},
      {"ready", UpdateReadyToInstall{}, "Update downloaded", QString::fromUtf8("Mise à jour téléchargée")},
      {"installing", UpdateInstalling{}, QString::fromUtf8("Installing update…"),
       QString::fromUtf8("Installation de la mise à jour…")},
      {"failed", UpdateFailed{}, "Update failed", QString::fromUtf8("Échec de la mise à jour")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(VersionInformation::statusText(row.state, en), row.english);
    EXPECT_EQ(VersionInformation::statusText(row.state, fr), row.french);
  }
}

// Records the addresses the panel opens instead of handing them to the desktop.
class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  // Qt calls the handler by its name through the meta-object, which is why the class needs
  // Q_OBJECT and `open` has to be a slot. The registration is global to the process and covers
  // https alone.
  OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
  // The registration refers to this object, so it has to end with it; later https addresses go to
  // the desktop again.
  ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};

TEST(VersionInformationPanel, WithoutAnUpdateHolderItShowsCheckingAndTheVersion) {
  // With no version set the prefix stands alone, trailing blank included.
  QCoreApplication::setApplicationVersion(QString());
  EXPECT_EQ(VersionInformation::versionString(), "Version ");
  QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
  int opened = 0;
  AppLocalizationsScope window(new VersionInformation([&] { ++opened; }), QLocale(QLocale::French));
  window.show();
  auto* panel = window.findChild<VersionInformation*>();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(panel->statusLabel()->text(), QString::fromUtf8("Vérification des mises à jour..."));
  QStringList texts;
  for (QLabel* label : panel->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Glowmere"));
  EXPECT_TRUE(texts.contains("Version 2.3.1"));
  EXPECT_EQ(panel->acknowledgmentsButton()->text(), "Reconnaissances");
  EXPECT_EQ(panel->checkButton()->text(), "Check for updates");
  // Without a controller the check does nothing, and both buttons stay enabled.
  panel->checkButton()->click();
  EXPECT_TRUE(panel->checkButton()->isEnabled());
  panel->acknowledgmentsButton()->click();
  EXPECT_EQ(opened, 1);
  // Must exist before the link is clicked, or the click would open a browser on the machine
  // running the test.
  OpenedUrls urls;
  QTest::mouseClick(panel->communityLink(), Qt::LeftButton);
  EXPECT_EQ(urls.urls, QList<QUrl>{QUrl(VersionInformation::kCommunityUrl)});
}

// The About tab inside the update holder of the update client's tests: a real controller over the
// scripted release server, which publishes 1.5.0 while 1.0.0 runs.
class AboutTest : public testing_support::UpdateUiTest {
 protected:
  // Shows the page in English below the fixture's `home` widget and returns it. The pointer is
  // filled in by the callback, so showWindow has to build its content before it returns, or the
  // result is null. The column's layout makes the column the parent of both widgets, so the caller
  // must not delete the page.
  About* showAbout() {
    About* about = nullptr;
    showWindow(QLocale(QLocale::English), testOptions(), [&about](QWidget* home) {
      auto* column = new QWidget;
      auto* layout = new QVBoxLayout(column);
      layout->addWidget(home);
      about = new About;
      layout->addWidget(about);
      return column;
    });
    return about;
  }
  static QString status(About& about) {
    return about.findChild<VersionInformation*>()->statusLabel()->text();
  }
};

// Takes the controller from an available update to a failed check. The expectations read the
// panel's label, so they hold only if the controller's change has reached the widget as well.
TEST_F(AboutTest, TheStatusFollowsTheController) {
  About* about = showAbout();
  VernaLiftController& controller = startedController();
  testing_support::closeAllDialogs();
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(controller.state()));
  EXPECT_EQ(status(*about), "Update available");
  failChecks();
  about->findChild<VersionInformation*>()->checkButton()->click();
  // The click only starts the check; this wait keeps the event loop running until the controller
  // has the failure.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::holds_alternative<UpdateFailed>(controller.state()); }, kWaitMs));
  // Nothing was installed: the check failed, not an update.
  EXPECT_EQ(status(*about), "Update check failed.");
  // Startup is awaited to its end before the fixture is taken down, and dialogs still open by then
  // are closed.
  testing_support::awaitTask(controller.startup());
  testing_support::closeAllDialogs();
}

TEST(AboutTab, TheAcknowledgementsOpenInsideTheTabAndLeavingShowsTheVersionPanelAgain) {
  SettingsPages pages;
  pages.audio = [] { return new QLabel(QStringLiteral("audio")); };
  pages.about = [] { return new About; };
  settingsRequest.setValue(SettingsRequest{SettingsTab::about});
  AppLocalizationsScope window(new Settings(pages), QLocale(QLocale::English));
  window.resize(900, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* settings = window.findChild<Settings*>();
  auto* about = qobject_cast<About*>(settings->tabView()->currentPage());
  ASSERT_NE(about, nullptr);
  about->findChild<VersionInformation*>()->acknowledgmentsButton()->click();
  auto* licenses = qobject_cast<Licenses*>(about->navigator()->currentWidget());
  ASSERT_NE(licenses, nullptr);
  // A tab bar that is still visible shows that the acknowledgements opened inside the tab and did
  // not cover the whole settings page.
  EXPECT_TRUE(settings->tabBar()->isVisible());
  EXPECT_TRUE(licenses->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return licenses->data().has_value(); }, kWaitMs));

  // Index 0 is another tab and index 4 is About. Each change is animated, so the test waits for
  // the current page to change before it goes on.
  settings->controller()->animateTo(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings->tabView()->currentPage() != about; }, kWaitMs));
  settings->controller()->animateTo(4);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return qobject_cast<About*>(settings->tabView()->currentPage()) != nullptr; }, kWaitMs));
  // Looked up again, since the page shown after the return need not be the one that was left. Its
  // navigator must start at the version panel, although the acknowledgements were open when the
  // tab was left.
  about = qobject_cast<About*>(settings->tabView()->currentPage());
  EXPECT_NE(qobject_cast<VersionInformation*>(about->navigator()->currentWidget()), nullptr);

  // Back closes the acknowledgements.
  about->findChild<VersionInformation*>()->acknowledgmentsButton()->click();
  qobject_cast<Licenses*>(about->navigator()->currentWidget())->backButton()->click();
  EXPECT_NE(qobject_cast<VersionInformation*>(about->navigator()->currentWidget()), nullptr);
  // One remaining widget means that the acknowledgements were taken off the navigator, not just
  // covered by the version panel.
  EXPECT_EQ(about->navigator()->count(), 1);
}

// Tab from every control of the About tab, on the version panel and on the acknowledgements,
// reaches the next control of the tab, wrapping round, and never the button beside the page.
TEST(AboutTab, KeyboardFocusTraversalStaysInsideTheTab) {
  SettingsPages pages;
  pages.about = [] { return new About; };
  settingsRequest.setValue(SettingsRequest{SettingsTab::about});
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  auto* outside = new QPushButton(QStringLiteral("outside"));
  // Lets Tab land on this button, so focus that escaped from the page would have somewhere to go
  // and the test would notice.
  outside->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(outside);
  auto* settings = new Settings(pages);
  layout->addWidget(settings);
  AppLocalizationsScope window(column, QLocale(QLocale::English));
  window.resize(900, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* about = qobject_cast<About*>(settings->tabView()->currentPage());
  ASSERT_NE(about, nullptr);
  auto* boundary = about->findChild<FocusBoundary*>();
  ASSERT_NE(boundary, nullptr);

  // Starts at the first stop and presses the key once per stop, forwards and then backwards. With
  // three stops A, B and C, Tab visits B, C and A, and Backtab visits C, B and A, so the last
  // visited is the first stop again in both directions. A single stop has to wrap onto itself.
  const auto traverse = [&](const char* page) {
    SCOPED_TRACE(page);
    const std::vector<QWidget*> stops = boundary->tabStops();
    ASSERT_GE(stops.size(), 1U);
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
      stops.front()->setFocus(Qt::OtherFocusReason);
      std::vector<QWidget*> visited;
      for (std::size_t i = 0; i < stops.size(); ++i) {
        // Sent to whichever widget holds the focus now, so each press goes on from where the last
        // one ended.
        QTest::keyClick(window.focusWidget(), key, modifiers);
        visited.push_back(window.focusWidget());
        EXPECT_TRUE(about->isAncestorOf(window.focusWidget()));
      }
      EXPECT_EQ(visited.back(), stops.front());
      EXPECT_NE(window.focusWidget(), outside);
    }
  };
  traverse("version panel");
  about->findChild<VersionInformation*>()->acknowledgmentsButton()->click();
  auto* licenses = qobject_cast<Licenses*>(about->navigator()->currentWidget());
  ASSERT_NE(licenses, nullptr);
  // `traverse` reads the list of stops when it starts, so the licences have to be loaded before it
  // runs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return licenses->data().has_value(); }, kWaitMs));
  traverse("acknowledgements");
}

}  // namespace
}  // namespace glowmere

#include "about_test.moc"
