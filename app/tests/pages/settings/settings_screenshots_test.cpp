#include <gtest/gtest.h>

#include <QTest>

#include "pages/settings/audio_test_support.h"
#include "pages/settings/fixtures_test_support.h"
#include "pages/settings/screenshot_test_support.h"
#include "pages/settings/settings.h"
#include "pages/settings/settings_pages.h"
#include "widgets/navigation/app_tab_bar_view.h"

namespace glowmere::testing {
namespace {

// The Settings page in both languages, for review: PNGs below the build folder.
class SettingsScreenshotsTest : public FixturesTest {};

TEST_F(SettingsScreenshotsTest, AudioTab) {
  AudioEngineFake audio;
  audio.list = {device("usb", "USB Audio"), device("mic", "Built-in Microphone")};
  audio.current =
      device("usb", "USB Audio", {engine::Channel{"Left", true}, engine::Channel{"Right", false}});
  const std::vector<std::pair<QLocale, QStringList>> rows{
      {QLocale(QLocale::English), {"Audio", "Input Device", "Channels", "0: Left", "1: Right"}},
      {QLocale(QLocale::French), {"Audio", "Périphérique d'entrée", "Channels", "0: Left", "1: Right"}},
  };
  for (const auto& [locale, texts] : rows) {
    SCOPED_TRACE(locale.name().toStdString());
    auto* page = new Settings(settingsPages({{audio, api()}, fixturesEngine(), pageEngine()}));
    host(page, locale);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->tabView()->currentPage() != nullptr; }, kWaitMs));
    shootScreen(window(), QStringLiteral(SETTINGS_SCREENSHOT_DIR "/audio_%1.png").arg(locale.name().left(2)),
                texts);
    delete page;
  }
}

}  // namespace
}  // namespace glowmere::testing
