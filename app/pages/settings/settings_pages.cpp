/*
 * Binds each tab's part of the engine to a builder that makes a new page on every call;
 * pages.about stays empty, so the caller has to set it.
 */
#include "pages/settings/settings_pages.h"

#include "pages/fixture_devices/fixture_devices.h"
#include "pages/fixtures/fixtures.h"
#include "pages/midi/midi_page.h"
#include "pages/settings/audio.h"

namespace glowmere {

SettingsPages settingsPages(SettingsEngine engine) {
  SettingsPages pages;
  pages.audio = [engine = engine.audio] { return new Audio(engine); };
  pages.fixtures = [engine = engine.fixtures] { return new Fixtures(engine); };
  pages.devices = [engine = engine.devices] { return new FixtureDevices(engine); };
  pages.midi = [engine = engine.midi] { return new MidiPage(engine); };
  return pages;
}

}  // namespace glowmere
