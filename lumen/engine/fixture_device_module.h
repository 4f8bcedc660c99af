#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/device_store.h"
#include "engine/fixture_device.h"

// The fixture-device module: the stored devices, each with the health it has now. Failures are
// EngineFailure.
namespace lumen {

class FixtureDeviceModule {
 public:
  // The current health of a device.
  using HealthOf = std::function<FixtureHealth(const std::string& deviceId)>;

  FixtureDeviceModule(DeviceStore& store, HealthOf healthOf)
      : store_(store), healthOf_(std::move(healthOf)) {}

  std::vector<FixtureDevice> all();
  void add(const FixtureDevice& device);
  void remove(const std::string& id);
  // The stored device with its current health, or none when it is not stored.
  std::optional<FixtureDevice> refreshConfig(const std::string& id);
  // Stores the device's maximum brightness, clamped to 0..1; fails for a device not stored.
  void setMaxBrightness(const std::string& id, float maxBrightness);

 private:
  DeviceStore& store_;
  HealthOf healthOf_;
};

namespace fixture_device_errors {
std::string noStoredDevice(const std::string& id);
}  // namespace fixture_device_errors

}  // namespace lumen
