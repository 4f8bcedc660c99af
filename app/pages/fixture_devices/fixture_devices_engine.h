#pragma once

#include <functional>
#include <memory>

#include "bridge/api/fixture_device_api.h"
#include "bridge/api/fixture_discovery_api.h"
#include "kit/code_editor/code_editor_debounce.h"

namespace glowmere {

// What the Devices tab, its details pane and the discovery dialog need: the two engine modules
// they call, and where their one-shot timers come from (tests drive their own).
struct FixtureDevicesEngine {
  using TimerFactory = std::function<std::unique_ptr<DebounceTimer>()>;

  engine::FixtureDeviceApi& devices;
  engine::FixtureDiscoveryApi& discovery;
  TimerFactory timers = [] { return std::make_unique<QtDebounceTimer>(); };
};

}  // namespace glowmere
