/*
 * Checks how the Settings page chooses, builds and labels its tabs, and that a request set from
 * outside moves it to another tab. The request is a value shared by the whole process: the page
 * takes it, on opening or while shown, and clears it to none. Most tests use counting label pages,
 * so they can tell which tab is shown and how often each was built; the last one uses the real
 * pages. A request meant to exist before the page has to be set before open().
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <map>

#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/navigation/tab_controller.h"
#include "pages/fixture_devices/fixture_devices.h"
#include "pages/fixtures/fixtures.h"
#include "pages/fixtures/fixtures_test_support.h"
#include "pages/settings/settings.h"
#include "pages/settings/settings_pages.h"

namespace glowmere::testing {
namespace {

// Tab pages that are plain labels named after their tab, counting how often each tab is built.
class SettingsRequestTest : public ::testing::Test {
 protected:
  // The page goes first, so it no longer listens when the request is cleared. Clearing keeps a
  // request left by a failed test from steering the next test's page. A test that never called
  // open() deletes a null pointer, which does nothing.
  void TearDown() override {
    delete page_;
    settingsRequest.setValue(std::nullopt);
  }

  SettingsPages countingPages() {
    SettingsPages pages;
    const auto builder = [this](const QString& name) {
      // The name is captured by copy, since the builder runs long after the string passed in here
      // is gone.
      return [this, name]() -> QWidget* {
        ++built_[name];
        auto* label = new QLabel(name);
        // The object name is what shownPage() reads back.
        label->setObjectName(name);
        return label;
      };
    };
    pages.audio = builder("audio");
    pages.fixtures = builder("fixtures");
    pages.devices = builder("devices");
    pages.midi = builder("midi");
    pages.about = builder("about");
    return pages;
  }
  Settings* open() {
    page_ = new Settings(countingPages());
    page_->resize(800, 600);
    page_->show();
    return page_;
  }
  QString shownPage() const {
    QWidget* current = page_->tabView()->currentPage();
    // An empty string matches no tab's name, so a missing page fails the comparison instead of
    // crashing the test.
    return current ? current->objectName() : QString();
  }

  QPointer<Settings> page_;
  std::map<QString, int> built_;
};

TEST_F(SettingsRequestTest, WithoutARequestThePageOpensOnAudio) {
  open();
  EXPECT_EQ(page_->controller()->index(), 0);
  EXPECT_EQ(shownPage(), "audio");
  // The whole map is compared, so a tab built without being shown would fail here as an extra
  // entry.
  EXPECT_EQ(built_, (std::map<QString, int>{{"audio", 1}}));
}

TEST_F(SettingsRequestTest, ARequestMadeBeforeThePageExistsOpensItOnThatTab) {
  settingsRequest.setValue(SettingsRequest{SettingsTab::midi});
  open();
  EXPECT_EQ(settingsRequest.value(), std::nullopt);
  // Indexes follow the order of the tabs from 0: audio, fixtures, devices, midi, about, so midi is
  // 3.
  EXPECT_EQ(page_->controller()->index(), 3);
  EXPECT_EQ(shownPage(), "midi");
  // Audio is missing from the map: the page went straight to the requested tab and did not build
  // the default one first.
  EXPECT_EQ(built_, (std::map<QString, int>{{"midi", 1}}));
}

TEST_F(SettingsRequestTest, ARequestWhileShownMovesTheTabBarAndIsTaken) {
  open();
  settingsRequest.setValue(SettingsRequest{SettingsTab::fixtures});
  // No waiting is needed: the page has taken the request by the time setValue returns.
  EXPECT_EQ(settingsRequest.value(), std::nullopt);
  EXPECT_EQ(page_->tabBar()->controller(), page_->controller());
  EXPECT_EQ(page_->controller()->index(), 1);
  EXPECT_EQ(shownPage(), "fixtures");
  // The same tab again is a new request, taken again.
  settingsRequest.setValue(SettingsRequest{SettingsTab::fixtures});
  EXPECT_EQ(settingsRequest.value(), std::nullopt);
  EXPECT_EQ(page_->controller()->index(), 1);
}

TEST_F(SettingsRequestTest, NoneIsNeverTakenAsARequest) {
  // The page's own clearing reaches every listener, the page's too, as a change to none; it must
  // leave the tab where the request put it.
  std::vector<std::optional<SettingsRequest>> seen;
  // Listening starts before the page opens, so the list would also show a change made by opening
  // without a request. Only two entries are expected: the request and the page's clearing of it.
  auto watch = settingsRequest.listen([&](const auto& value) { seen.push_back(value); });
  open();
  settingsRequest.setValue(SettingsRequest{SettingsTab::about});
  ASSERT_EQ(page_->controller()->index(), 4);
  EXPECT_EQ(seen,
            (std::vector<std::optional<SettingsRequest>>{SettingsRequest{SettingsTab::about}, std::nullopt}));
  EXPECT_EQ(page_->controller()->index(), 4);
  EXPECT_EQ(shownPage(), "about");
}

TEST_F(SettingsRequestTest, EachShowingOfATabBuildsItsPageAfresh) {
  open();
  // A QPointer turns null when its widget is deleted, which is how the test sees that the page
  // left behind is destroyed and not just hidden.
  QPointer<QWidget> firstAudio = page_->tabView()->currentPage();
  QTest::mouseClick(page_->tabBar(), Qt::LeftButton, {}, page_->tabBar()->tabRect(2).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == "devices"; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return firstAudio.isNull(); }));
  QTest::mouseClick(page_->tabBar(), Qt::LeftButton, {}, page_->tabBar()->tabRect(0).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == "audio"; }));
  // Audio counts 2, once for opening and once for coming back; devices was shown once.
  EXPECT_EQ(built_, (std::map<QString, int>{{"audio", 2}, {"devices", 1}}));
}

TEST_F(SettingsRequestTest, TheTabsAreLabelledInThePagesLanguage) {
  const std::vector<std::pair<QLocale, QStringList>> rows{
      {QLocale(QLocale::English), {"Audio", "Fixtures", "Devices", "MIDI", "About"}},
      {QLocale(QLocale::French), {"Audio", "Luminaires", "Périphériques", "MIDI", "À propos"}},
  };
  for (const auto& [locale, labels] : rows) {
    SCOPED_TRACE(locale.name().toStdString());
    QWidget holder;
    // The locale is set before the page is made, because the page inherits it from its parent. The
    // holder also owns the page and deletes it at the end of each row.
    holder.setLocale(locale);
    auto* page = new Settings(countingPages(), &holder);
    EXPECT_EQ(page->tabLabels(), labels);
  }
}

// The Fixtures and Devices tabs are the pages of their own folders, on the engine given.
class SettingsPagesTest : public FixturesTest {};

TEST_F(SettingsPagesTest, TheAudioFixturesDevicesAndMidiTabsShowTheirPages) {
  auto* page = new Settings(settingsPages({{api(), api()}, fixturesEngine(), pageEngine(), {api(), api()}}));
  host(page);
  const std::vector<std::pair<SettingsTab, const char*>> rows{
      {SettingsTab::audio, "Audio"},
      {SettingsTab::fixtures, "Fixtures"},
      {SettingsTab::devices, "FixtureDevices"},
      {SettingsTab::midi, "MidiPage"},
  };
  for (const auto& [tab, className] : rows) {
    SCOPED_TRACE(className);
    // Audio is the tab the page opens on, so its row makes no request and checks the default.
    if (tab != SettingsTab::audio) settingsRequest.setValue(SettingsRequest{tab});
    ASSERT_NE(page->tabView()->currentPage(), nullptr);
    // The class name from the meta-object includes the namespace, as in "glowmere::Fixtures",
    // hence the prefix added to each row.
    EXPECT_STREQ(page->tabView()->currentPage()->metaObject()->className(),
                 (QByteArray("glowmere::") + className).constData());
  }
}

}  // namespace
}  // namespace glowmere::testing
