#pragma once

#include <QString>

#include <exception>
#include <functional>

#include "logging/log_record.h"

// What happens to a failure that a listener of the relays (an engine stream, the app events)
// raises: it is logged under the listener's own logger name and goes no further, so one failing
// page neither ends the application nor keeps the other listeners from their events.
namespace glowmere::engine {

// The failure as a log record's error: its kind and its text.
logging::LogError logErrorOf(const std::exception_ptr& failure);

// Runs one call into a listener; a failure it raises is logged as SEVERE "Listener failed" under
// `loggerName`.
void callListener(const QString& loggerName, const std::function<void()>& call);

namespace messages {
QString listenerFailed();
QString streamItemSkipped();
}  // namespace messages

}  // namespace glowmere::engine
