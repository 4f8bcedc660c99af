#pragma once

#include <string>
#include <vector>

#include "engine/fixture_device.h"
#include "store/database.h"

// The stored fixture devices, in the order they were added. Health is not stored: it is the
// device's current state, kept by the engine.
namespace lumen {

std::vector<FixtureDevice> readDevices(Database& database);
void putDevice(Database& database, const FixtureDevice& device);
void removeDevice(Database& database, const std::string& id);

}  // namespace lumen
