#pragma once

#include <QString>

#include <ostream>

#include "logging/log_clock.h"
#include "logging/log_facility.h"
#include "logging/log_history.h"

namespace glowmere::logging {

// Sets up `facility` as the app log: root level INFO, `history` first on the record stream, then
// the rotating "glowmere.log" in `directory` (created with its parents). When the folder or the
// file is out of reach, logs the warning "File logging unavailable, using in-memory history only"
// with the error attached and runs with the history only. The facility owns the file output.
void setupLogging(LogFacility& facility, LogHistory& history, const QString& directory, LogClock& clock,
                  std::ostream& reports);

// Sets up the application's log in the folder of logsDirectory(), once per process.
void setupLogging();

}  // namespace glowmere::logging
