/*
 * Forwards each call to the facility under the logger's own name; the facility is held by
 * reference and must outlive the logger.
 */
#include "logging/logger.h"

namespace glowmere::logging {

Logger::Logger(QString name, LogFacility& facility) : name_(std::move(name)), facility_(facility) {}

void Logger::log(LogLevel level, const QString& message, std::optional<LogError> error,
                 std::optional<QString> stackTrace) const {
  facility_.log(name_, level, message, std::move(error), std::move(stackTrace));
}

}  // namespace glowmere::logging
