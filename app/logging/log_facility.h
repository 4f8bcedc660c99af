#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "logging/log_clock.h"
#include "logging/log_level.h"
#include "logging/log_record.h"

namespace glowmere::logging {

// The root of the app log. Levels are not set per logger: the root level applies to every
// logger, and every record that passes it reaches the record stream, in the order the listeners
// subscribed. Used on the UI thread only.
class LogFacility {
 public:
  using Listener = std::function<void(const LogRecord&)>;

  explicit LogFacility(LogClock& clock);
  LogFacility(const LogFacility&) = delete;
  LogFacility& operator=(const LogFacility&) = delete;

  // The application's one log, stamped by the system clock.
  static LogFacility& instance();

  LogLevel level() const { return level_; }
  void setLevel(LogLevel level) { level_ = level; }

  void subscribe(Listener listener);

  // Creates the record and hands it to every listener when its level passes the root level.
  void log(const QString& loggerName, LogLevel level, const QString& message,
           std::optional<LogError> error = std::nullopt, std::optional<QString> stackTrace = std::nullopt);

 private:
  LogClock& clock_;
  LogLevel level_ = log_levels::kInfo;
  std::vector<Listener> listeners_;
};

}  // namespace glowmere::logging
