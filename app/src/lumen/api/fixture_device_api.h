#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "src/lumen/api/fixture_device.h"

namespace glowmere::engine {

// The operations of the engine module `fixture_device`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class FixtureDeviceApi {
 public:
  virtual ~FixtureDeviceApi() = default;

  virtual QCoro::Task<std::vector<FixtureDevice>> qxrootApiFixtureDeviceFixtureDeviceAll() = 0;
  virtual QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceAdd(const FixtureDevice& device) = 0;
  virtual QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceDelete(const FixtureDevice& device) = 0;
  virtual FixtureAddress qxrootApiFixtureDeviceFixtureDeviceNetworkAddress(const FixtureDevice& device) = 0;
  virtual QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(const FixtureDevice& device,
                                                                                double maxBrightness) = 0;
  virtual QCoro::Task<std::optional<FixtureDevice>> qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(
      const FixtureDevice& device) = 0;
};

}  // namespace glowmere::engine
