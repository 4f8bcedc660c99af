#pragma once

#include <qcoro/qcorotask.h>

#include "src/lumen/api/fixture_discovery.h"
#include "src/lumen/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `fixture_discovery`, one member each. LumenLibApiImpl calls the engine
// for them; a page model that needs no other module takes this interface.
class FixtureDiscoveryApi {
 public:
  virtual ~FixtureDiscoveryApi() = default;

  virtual LumenStream<FixtureResult> qxrootApiFixtureDiscoveryStartDiscovery() = 0;
  virtual QCoro::Task<void> qxrootApiFixtureDiscoveryStopDiscovery() = 0;
  virtual QCoro::Task<PairingResult> qxrootApiFixtureDiscoveryFixtureResultPair(
      const FixtureResult& result) = 0;
};

}  // namespace glowmere::engine
