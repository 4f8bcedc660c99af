#pragma once

#include <qcoro/qcorotask.h>

#include "src/lumen/api/signal_data.h"
#include "src/lumen/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `signal_data`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class SignalDataApi {
 public:
  virtual ~SignalDataApi() = default;

  virtual LumenStream<SignalData> qxrootApiSignalDataCreateSignalStream() = 0;
};

}  // namespace glowmere::engine
