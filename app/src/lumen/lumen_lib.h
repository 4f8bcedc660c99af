#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "src/lumen/lumen_lib_api_impl.h"

namespace glowmere::engine {

// The application's single entry into the engine library. init() opens and checks the library
// and wires it up once; the state it builds is never emptied. Until then every operation fails
// with the not-initialised error.
class LumenLib {
 public:
  // The process's instance, the one the operation wrappers use.
  static LumenLib& instance();

  LumenLib() = default;
  LumenLib(const LumenLib&) = delete;
  LumenLib& operator=(const LumenLib&) = delete;

  // Finds and opens the library, compares its build-match value with this build's, hands it the
  // posting function and the interface table, and registers its shutdown callback (once per
  // process, called when the application ends). A second call fails with a StateError; a failed
  // call leaves the state empty.
  QCoro::Task<void> init();

  // The operation object; a StateError (not initialised) while init has not completed.
  LumenLibApiImpl& api();

 private:
  // The start-up state: empty until init succeeds.
  std::unique_ptr<LumenLibApiImpl> api_;
};

}  // namespace glowmere::engine
