#pragma once

#include "engine/fixture.h"
#include "engine/fixture_device.h"
#include "engine/fixture_discovery.h"
#include "engine/message.h"
#include "lumen_wire.h"

// The fixture, strip-fixture, device and discovery records read out of argument trees, and their
// reply forms. A null where a record is required, or a tag or index out of range, fails with an
// EngineFailure instead of being followed.
namespace lumen {

Fixture fixtureFromWire(const wire_cst_fixture* fixture);
FixtureDevice deviceFromWire(const wire_cst_fixture_device* device);
FixtureResult resultFromWire(const wire_cst_fixture_result* result);

Message rectReply(const Rect& rect);
Message mappedDeviceReply(const MappedDevice& device);
Message mappedDevicesReply(const std::vector<MappedDevice>& devices);
Message fixtureReply(const Fixture& fixture);
Message healthReply(const FixtureHealth& health);
Message deviceReply(const FixtureDevice& device);
Message addressReply(const FixtureAddress& address);
Message resultReply(const FixtureResult& result);
Message pairingReply(const PairingResult& result);

}  // namespace lumen
