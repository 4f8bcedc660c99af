/*
 * Declares the strip fixture operations as pure virtual members, so that a caller depends on the
 * interface and not on one implementation. Strips go in by const reference and mapping changes
 * come back as new values, which the caller has to keep and hand to the next operation. The write
 * alone returns a task; the other operations answer directly.
 */
#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <vector>

#include "src/lumen/api/strip_fixture.h"

namespace glowmere::engine {

// The operations of the engine module `strip_fixture`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class StripFixtureApi {
 public:
  virtual ~StripFixtureApi() = default;

  virtual StripFixture qxrootApiStripFixtureStripFixtureNewFromFixture(const Fixture& fixture) = 0;
  virtual QString qxrootApiStripFixtureStripFixtureId(const StripFixture& strip) = 0;
  virtual std::vector<MappedDevice> qxrootApiStripFixtureStripFixtureMappedDevices(
      const StripFixture& strip) = 0;
  // Position and width are unsigned here, while the size adjustment below takes signed 64-bit
  // values, so moving numbers from one to the other converts between the two types.
  virtual StripFixture qxrootApiStripFixtureStripFixtureAddDevice(const StripFixture& strip,
                                                                  const FixtureDevice& device,
                                                                  std::uint64_t x, std::uint64_t width,
                                                                  bool reversed) = 0;
  virtual StripFixture qxrootApiStripFixtureStripFixtureAdjustMappingSize(const StripFixture& strip,
                                                                          std::int64_t index, std::int64_t x,
                                                                          std::int64_t width,
                                                                          std::int64_t deviceLightCount) = 0;
  virtual StripFixture qxrootApiStripFixtureStripFixtureRemoveDevice(const StripFixture& strip,
                                                                     std::int64_t index) = 0;
  virtual StripFixture qxrootApiStripFixtureStripFixtureReorderDevices(const StripFixture& strip,
                                                                       std::int64_t oldIndex,
                                                                       std::int64_t newIndex) = 0;
  virtual StripFixture qxrootApiStripFixtureStripFixtureSetFlipped(const StripFixture& strip,
                                                                   std::int64_t index, bool flipped) = 0;
  // Pass the value returned by the last mapping operation: earlier values stay as they were and
  // would send the older mapping.
  virtual QCoro::Task<void> qxrootApiStripFixtureStripFixtureWrite(const StripFixture& strip) = 0;
};

}  // namespace glowmere::engine
