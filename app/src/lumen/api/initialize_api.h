#pragma once

#include <qcoro/qcorotask.h>

namespace glowmere::engine {

// The operations of the engine module `initialize`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class InitializeApi {
 public:
  virtual ~InitializeApi() = default;

  virtual QCoro::Task<void> qxrootApiInitializeInitializeEngine() = 0;
  virtual QCoro::Task<void> qxrootApiInitializeShutdownEngine() = 0;
};

}  // namespace glowmere::engine
