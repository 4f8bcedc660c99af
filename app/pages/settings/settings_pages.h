#pragma once

#include "pages/fixture_devices/fixture_devices_engine.h"
#include "pages/fixtures/fixtures_engine.h"
#include "pages/midi/midi_page_engine.h"
#include "pages/settings/audio_engine.h"
#include "pages/settings/settings.h"

namespace glowmere {

// The engine modules the Settings tabs call.
struct SettingsEngine {
  AudioEngine audio;
  FixturesEngine fixtures;
  FixtureDevicesEngine devices;
  MidiPageEngine midi;
};

// The tab pages of the Settings page over the engine; the About tab is the frame's to add.
SettingsPages settingsPages(SettingsEngine engine);

}  // namespace glowmere
