/*
 * Renders the Settings page's Audio and MIDI tabs and the dialog for adding MIDI ports, in English
 * and French, and saves each as a PNG. Every row builds a new page in its own locale, waits until
 * the data has arrived, takes the picture and checks that the expected texts are visible, then
 * deletes the page before the next language. The engine's data is set up once before the loop and
 * serves both languages.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "kit/l10n/app_localizations.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_icon_button.h"
#include "pages/fixtures/fixtures_test_support.h"
#include "pages/midi/add_midi_ports_dialog.h"
#include "pages/midi/midi_page.h"
#include "pages/midi/midi_port_list.h"
#include "pages/midi/midi_test_support.h"
#include "pages/settings/audio_test_support.h"
#include "pages/settings/screenshot_test_support.h"
#include "pages/settings/settings.h"
#include "pages/settings/settings_pages.h"

namespace glowmere::testing {
namespace {

// The Settings page in both languages, for review: PNGs below the build folder.
class SettingsScreenshotsTest : public MidiTest {};

TEST_F(SettingsScreenshotsTest, AudioTab) {
  AudioEngineFake audio;
  audio.list = {device("usb", "USB Audio"), device("mic", "Built-in Microphone")};
  // Only the current device needs channels: they give the "0: Left" and "1: Right" labels,
  // numbered from 0.
  audio.current =
      device("usb", "USB Audio", {engine::Channel{"Left", true}, engine::Channel{"Right", false}});
  const std::vector<std::pair<QLocale, QStringList>> rows{
      {QLocale(QLocale::English), {"Audio", "Input Device", "Channels", "0: Left", "1: Right"}},
      {QLocale(QLocale::French), {"Audio", "Périphérique d'entrée", "Channels", "0: Left", "1: Right"}},
  };
  for (const auto& [locale, texts] : rows) {
    SCOPED_TRACE(locale.name().toStdString());
    // The fake stands in for the audio engine alone; the other tabs get the usual test engines.
    auto* page =
        new Settings(settingsPages({{audio, api()}, fixturesEngine(), pageEngine(), {api(), api()}}));
    host(page, locale);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->tabView()->currentPage() != nullptr; }, kWaitMs));
    // The first two letters of the locale's name tell the files apart: "fr_FR" gives audio_fr.png.
    shootScreen(window(), QStringLiteral(SETTINGS_SCREENSHOT_DIR "/audio_%1.png").arg(locale.name().left(2)),
                texts);
    delete page;
  }
}

TEST_F(SettingsScreenshotsTest, MidiTabAndAddPortsDialog) {
  // Three ports are available and one gets connected, which leaves two for the dialog to offer.
  replaceAvailablePorts({"Launchpad", "Keystation", "Drum Pad"});
  connect({"Launchpad"});
  const std::int64_t intro = createScene("Intro");
  // Channels are stored from 0 and shown from 1, so channel 0 with note 36 reads "Channel 1 Note
  // 36".
  bind("Launchpad", 0, 36, intro);
  // No scene has this id, so the binding is listed as "Scene Unknown".
  bind("Launchpad", 9, 40, intro + 1000);
  const std::vector<std::pair<QLocale, QStringList>> rows{
      {QLocale(QLocale::English),
       {"MIDI Ports", "MIDI Bindings", "Channel 1 Note 36", "Scene Intro", "Scene Unknown"}},
      {QLocale(QLocale::French),
       {"Ports MIDI", "Liaisons MIDI", "Channel 1 Note 36", "Scene Intro", "Scene Unknown"}},
  };
  for (const auto& [locale, texts] : rows) {
    SCOPED_TRACE(locale.name().toStdString());
    const QString language = locale.name().left(2);
    // Set before the page is built, so it opens on the MIDI tab; on the default tab the cast below
    // would give null.
    settingsRequest.setValue(SettingsRequest{SettingsTab::midi});
    auto* page = new Settings(settingsPages({{api(), api()}, fixturesEngine(), pageEngine(), midiEngine()}));
    host(page, locale);
    auto* midi = qobject_cast<MidiPage*>(page->tabView()->currentPage());
    ASSERT_NE(midi, nullptr);
    // Both bindings must have been loaded before the picture is taken, or their texts would be
    // missing from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return midi->filteredBindings().size() == 2; }, kWaitMs));
    shootScreen(window(), QStringLiteral(SETTINGS_SCREENSHOT_DIR "/midi_%1.png").arg(language), texts);

    midi->portList()->addButton()->setFocus();
    QTest::mouseClick(midi->portList()->addButton(), Qt::LeftButton);
    AppDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // Looked up anew on each poll, since the dialog appears some time after the click. It
          // counts as ready when it offers two ports, Keystation and Drum Pad, Launchpad being
          // connected already.
          dialog = window()->findChild<AppDialog*>();
          return dialog && dialog->isVisible() && dialog->findChild<AddMidiPortsDialog*>() &&
                 dialog->findChild<AddMidiPortsDialog*>()->newMidiPorts().size() == 2;
        },
        kWaitMs));
    auto* ports = dialog->findChild<AddMidiPortsDialog*>();
    // One port is checked and the other is not, so the picture shows both states.
    ports->setChecked(midiPort("Keystation"), true);
    QTest::qWait(50);
    const QImage shot = dialog->grab().toImage();
    QDir().mkpath(SETTINGS_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(QStringLiteral(SETTINGS_SCREENSHOT_DIR "/add_midi_ports_%1.png").arg(language)));
    QStringList shown;
    for (QLabel* label : ports->findChildren<QLabel*>()) {
      if (label->isVisible()) shown << label->text();
    }
    // The title comes from the localizations of the dialog itself, so this holds in either
    // language; the port names are the same in both.
    for (const QString& text : {AppLocalizations::of(*ports).addMidiPorts(), QStringLiteral("Drum Pad"),
                                QStringLiteral("Keystation")}) {
      EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    }
    // The dialog is closed before the page that opened it is deleted, so the next language finds
    // no dialog left over.
    dialog->reject();
    delete page;
  }
}

}  // namespace
}  // namespace glowmere::testing
