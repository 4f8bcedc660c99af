#pragma once

#include <qcoro/qcorotask.h>

#include <iostream>
#include <memory>
#include <optional>
#include <ostream>

#include "bridge/lumen_lib_api_impl.h"
#include "bridge/lumen_stream.h"
#include "logging/log_facility.h"

namespace glowmere::engine {

// The application's single entry into the engine library. init() opens and checks the library
// and wires it up once; the state it builds is never emptied. Until then every operation fails
// with the not-initialised error.
class LumenLib {
 public:
  // The process's instance, the one the operation wrappers use.
  static LumenLib& instance();

  // Engine log records go to `facility`; the app log is echoed to `echo` when the engine asks.
  explicit LumenLib(logging::LogFacility& facility = logging::LogFacility::instance(),
                    std::ostream& echo = std::cout)
      : facility_(facility), echo_(echo) {}
  ~LumenLib();
  LumenLib(const LumenLib&) = delete;
  LumenLib& operator=(const LumenLib&) = delete;

  // Finds and opens the library, compares its build-match value with this build's, hands it the
  // posting function and the interface table, and registers its shutdown callback (once per
  // process, called when the application ends), then runs the start-up initializers (the engine
  // log bridge). A second call fails with a StateError; a failed call before the state is set
  // leaves it empty, a failure of the initializers is raised with the state already set.
  QCoro::Task<void> init();

  // The operation object; a StateError (not initialised) while init has not completed.
  LumenLibApiImpl& api();

 private:
  // The start-up state: empty until init succeeds.
  std::unique_ptr<LumenLibApiImpl> api_;
  logging::LogFacility& facility_;
  std::ostream& echo_;
  // The engine log stream's listener, which ends with this bridge.
  std::optional<StreamSubscription> engineLog_;
};

}  // namespace glowmere::engine
