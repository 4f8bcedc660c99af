#pragma once

#include <string>
#include <vector>

#include "engine/fixture_device.h"

namespace lumen {

// Where the fixture-device module keeps its devices, in the order they were added. Health is not
// stored: it is the device's current state, kept by the engine.
class DeviceStore {
 public:
  virtual ~DeviceStore() = default;

  virtual std::vector<FixtureDevice> all() = 0;
  // Replaces the device stored with this id in its place, or appends it.
  virtual void put(const FixtureDevice& device) = 0;
  // False when no device has this id.
  virtual bool remove(const std::string& id) = 0;
};

}  // namespace lumen
