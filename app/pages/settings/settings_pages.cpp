#include "pages/settings/settings_pages.h"

#include "pages/midi/midi_page.h"
#include "pages/settings/audio.h"
#include "pages/settings/fixture_devices/fixture_devices.h"
#include "pages/settings/fixtures/fixtures.h"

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
