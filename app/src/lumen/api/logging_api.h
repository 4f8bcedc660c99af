#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "src/lumen/api/logging.h"
#include "src/lumen/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `logging`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class LoggingApi {
 public:
  virtual ~LoggingApi() = default;

  virtual QString qxrootApiLoggingQxbInternalLoggingMaxLevel() = 0;
  virtual LumenStream<QxbLogRecord> qxrootApiLoggingQxbInternalInitLogger(const QString& maxLevel) = 0;
  virtual bool qxrootApiLoggingQxbInternalLoggingSetupQxhLoggingOutput() = 0;
};

}  // namespace glowmere::engine
