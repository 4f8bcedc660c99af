#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "logging/log_level.h"

namespace glowmere::logging {

// An error attached to a log record: its type's name, its text, the trace it carries and the
// error that caused it, if any.
struct LogError {
  QString typeName;
  QString text;
  std::optional<QString> stackTrace;
  std::shared_ptr<const LogError> cause;
};

// One record of the app log. The time is the instant of creation; it is shown in local time.
struct LogRecord {
  LogLevel level;
  QString message;
  QString loggerName;
  std::chrono::system_clock::time_point time;
  std::optional<LogError> error;
  std::optional<QString> stackTrace;
};

}  // namespace glowmere::logging
