/*
 * Drives the settings window to its About tab once per language, shoots the version panel, then
 * opens the acknowledgements inside the same tab and shoots those. Each shot is passed the texts
 * that belong to that page and language.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include "kit/data/extra_licenses.h"
#include "kit/l10n/app_localizations_scope.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "pages/about/about.h"
#include "pages/about/licenses.h"
#include "pages/about/version_information.h"
#include "pages/settings/screenshot_test_support.h"
#include "pages/settings/settings.h"

namespace glowmere::testing {
namespace {

// The About tab and its acknowledgements in both languages, for review: PNGs below the build folder.
TEST(AboutScreenshots, VersionPanelAndAcknowledgements) {
  // Style, licences and version are set for the whole application, so this happens once, before
  // the first window is built.
  AppMaterial::install(*qApp);
  loadExtraLicenses();
  QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
  const std::vector<std::pair<QLocale, QStringList>> rows{
      {QLocale(QLocale::English),
       {"Glowmere", "Version 1.0.0", "Checking for update...", "Acknowledgments", "Check for updates"}},
      {QLocale(QLocale::French),
       {"Glowmere", "Version 1.0.0", QString::fromUtf8("Vérification des mises à jour..."), "Reconnaissances",
        "Check for updates"}},
  };
  for (const auto& [locale, texts] : rows) {
    SCOPED_TRACE(locale.name().toStdString());
    // A locale name such as "fr_FR" is cut to "fr", which gives about_fr.png and licenses_fr.png
    // and keeps the shots of the two languages apart.
    const QString language = locale.name().left(2);
    SettingsPages pages;
    pages.about = [] { return new About; };
    // Requested before Settings is built, so that the window opens on the About tab and its
    // current page can be cast to About below.
    settingsRequest.setValue(SettingsRequest{SettingsTab::about});
    AppLocalizationsScope window(new Settings(pages), locale);
    window.resize(1000, 650);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* about = qobject_cast<About*>(window.findChild<Settings*>()->tabView()->currentPage());
    ASSERT_NE(about, nullptr);
    shootScreen(&window, QStringLiteral(ABOUT_SCREENSHOT_DIR "/about_%1.png").arg(language), texts);

    about->findChild<VersionInformation*>()->acknowledgmentsButton()->click();
    auto* licenses = qobject_cast<Licenses*>(about->navigator()->currentWidget());
    ASSERT_NE(licenses, nullptr);
    // The licences arrive asynchronously, and a package can be selected only once they are there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return licenses->data().has_value(); }, 10000));
    licenses->selectPackage(0);
    shootScreen(&window, QStringLiteral(ABOUT_SCREENSHOT_DIR "/licenses_%1.png").arg(language),
                {locale.language() == QLocale::French ? "Retour" : "Back"});
  }
}

}  // namespace
}  // namespace glowmere::testing
