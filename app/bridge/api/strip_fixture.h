#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <vector>

#include "bridge/api/fixture.h"
#include "bridge/api/fixture_device.h"
#include "bridge/wire_value.h"

// The engine module `strip_fixture`: a fixture whose mapping is being edited. Each mapping
// operation answers with a new value; nothing is stored until it is written.
namespace glowmere::engine {

struct StripFixture {
  Fixture fixture;

  bool operator==(const StripFixture&) const = default;
  QString toString() const;

  // The mapping operations are synchronous and answer with the new value; a refused one throws
  // EngineException and this value stays as it was.
  static StripFixture newFromFixture(const Fixture& fixture);
  QString id() const;
  std::vector<MappedDevice> mappedDevices() const;
  StripFixture addDevice(const FixtureDevice& device, std::uint64_t x, std::uint64_t width,
                         bool reversed) const;
  StripFixture adjustMappingSize(std::int64_t index, std::int64_t x, std::int64_t width,
                                 std::int64_t deviceLightCount) const;
  StripFixture removeDevice(std::int64_t index) const;
  StripFixture reorderDevices(std::int64_t oldIndex, std::int64_t newIndex) const;
  StripFixture setFlipped(std::int64_t index, bool flipped) const;
  // Stores the wrapped fixture with its mapping.
  QCoro::Task<void> write() const;
};

std::size_t qHash(const StripFixture& strip, std::size_t seed = 0);

StripFixture dco_decode_strip_fixture(const WireValue& raw);

wire_cst_strip_fixture* cst_encode_box_autoadd_strip_fixture(LumenLibApiImplPlatform& platform,
                                                             const StripFixture& strip);

}  // namespace glowmere::engine
