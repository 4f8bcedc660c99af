#pragma once

#include <cstdint>
#include <string>

#include "engine/fixture.h"
#include "engine/fixture_device.h"

// The strip-fixture module: the mapping maths. Each operation takes a fixture and answers with a
// new one; a refused operation throws EngineFailure and changes nothing.
//
// A fixture is one strip: the mapped device ranges lie end to end along its length in mapping
// order, each covering as many fixture lights as it takes from its device. The fixture is as wide
// as all ranges together and one light high (no lights and no height without a device).
namespace lumen {

namespace strip_fixture_errors {
std::string indexOutOfRange(std::int64_t index, std::size_t count);
std::string rangeOutsideDevice(std::int64_t x, std::int64_t width, std::int64_t lightCount);
}  // namespace strip_fixture_errors

class StripFixture {
 public:
  // Lays out the fixture: width, height and every fixtureRect from the mapped device ranges.
  static Fixture layOut(Fixture fixture);

  // Appends a range of `width` lights of the device from light `x`.
  static Fixture addDevice(Fixture fixture, const FixtureDevice& device, std::uint64_t x, std::uint64_t width,
                           bool reversed);
  // Moves the device range of the entry at `index` to start at `x` and cover `width` lights, which
  // must lie inside the device's `deviceLightCount` lights.
  static Fixture adjustMappingSize(Fixture fixture, std::int64_t index, std::int64_t x, std::int64_t width,
                                   std::int64_t deviceLightCount);
  static Fixture removeDevice(Fixture fixture, std::int64_t index);
  // Moves the entry at `oldIndex` so that it ends at `newIndex` of the list after the move.
  static Fixture reorderDevices(Fixture fixture, std::int64_t oldIndex, std::int64_t newIndex);
  static Fixture setFlipped(Fixture fixture, std::int64_t index, bool flipped);
};

}  // namespace lumen
