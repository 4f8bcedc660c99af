#pragma once

#include <QString>

#include <ostream>

#include "bridge/api/logging_api.h"
#include "bridge/lumen_stream.h"
#include "logging/log_facility.h"
#include "logging/log_level.h"

// The engine log bridge: engine log records join the app log under their own logger names.
namespace glowmere::engine {

// The logger that reports failures of the engine log stream.
inline constexpr const char* kEngineLogBridgeLogger = "qxbridge.logging";

// The app level of an engine level, by its upper-case name: TRACE is FINER, DEBUG is FINE, INFO
// is INFO, WARN and WARNING are WARNING, ERROR is SEVERE, anything else INFO.
logging::LogLevel mapEngineLogLevel(const QString& engineLevel);

// The start-up initializers, run once at the end of LumenLib::init: reads the engine's maximum
// level, opens the engine log stream at it, asks whether to echo the app log to `echo` (and if so
// adds a listener printing "LEVEL: time: logger: message" lines for every app record), then
// listens to the stream, logging each engine record into `facility` with the logger named by its
// tag and the mapped level, and each stream error at SEVERE by "qxbridge.logging". A failure of
// either synchronous call is raised. Returns the stream's subscription.
StreamSubscription executeLumenInitializers(LoggingApi& api, logging::LogFacility& facility,
                                            std::ostream& echo);

}  // namespace glowmere::engine
