#include "logging/log_facility.h"

namespace glowmere::logging {

LogFacility::LogFacility(LogClock& clock) : clock_(clock) {}

LogFacility& LogFacility::instance() {
  // Never destroyed: the log lives until the process ends, and records logged during static
  // destruction still find it.
  static LogFacility* const facility = new LogFacility(LogClock::system());
  return *facility;
}

void LogFacility::subscribe(Listener listener) {
  listeners_.push_back(std::move(listener));
}

void LogFacility::log(const QString& loggerName, LogLevel level, const QString& message,
                      std::optional<LogError> error, std::optional<QString> stackTrace) {
  if (level.value < level_.value) {
    return;
  }
  const LogRecord record{
      level, message, loggerName, clock_.wallTime(), std::move(error), std::move(stackTrace)};
  // By index: a listener may subscribe another one while the record is handed out.
  for (std::size_t i = 0; i < listeners_.size(); ++i) {
    listeners_[i](record);
  }
}

}  // namespace glowmere::logging
