/*
 * Serves stored devices with their present health laid over the stored one. Everything that reads
 * goes through all(), which overwrites the health in its own copies and leaves the store
 * untouched.
 */
#include "engine/fixture_device_module.h"

#include <algorithm>

#include "engine/engine_failure.h"

namespace lumen {

std::string fixture_device_errors::noStoredDevice(const std::string& id) {
  return "no stored fixture device " + id;
}

std::vector<FixtureDevice> FixtureDeviceModule::all() {
  std::vector<FixtureDevice> devices = store_.all();
  for (FixtureDevice& device : devices) {
    device.health = healthOf_(device.id);
  }
  return devices;
}

void FixtureDeviceModule::add(const FixtureDevice& device) {
  store_.put(device);
}

void FixtureDeviceModule::remove(const std::string& id) {
  store_.remove(id);
}

// Searches the full list from all(), so the health of each stored device is asked for, not just
// this one's.
std::optional<FixtureDevice> FixtureDeviceModule::refreshConfig(const std::string& id) {
  const std::vector<FixtureDevice> devices = all();
  const auto found = std::find_if(devices.begin(), devices.end(),
                                  [&id](const FixtureDevice& device) { return device.id == id; });
  return found == devices.end() ? std::nullopt : std::optional<FixtureDevice>(*found);
}

void FixtureDeviceModule::setMaxBrightness(const std::string& id, float maxBrightness) {
  std::optional<FixtureDevice> stored = refreshConfig(id);
  if (!stored) {
    throw EngineFailure(fixture_device_errors::noStoredDevice(id));
  }
  // 1.7 is stored as 1.0 and -0.2 as 0.0. The whole record is written back, including the health
  // just read, which all() replaces again on the next read.
  stored->maxBrightness = std::clamp(maxBrightness, 0.0F, 1.0F);
  store_.put(*stored);
}

}  // namespace lumen
