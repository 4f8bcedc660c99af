#pragma once

#include <QString>

#include <optional>

#include "logging/log_facility.h"

namespace glowmere::logging {

// A named logger. A dotted name ("glowmere.updates") names a child of the logger named by its
// leading parts; every logger writes into the same facility.
class Logger {
 public:
  explicit Logger(QString name, LogFacility& facility = LogFacility::instance());

  const QString& name() const { return name_; }

  void log(LogLevel level, const QString& message, std::optional<LogError> error = std::nullopt,
           std::optional<QString> stackTrace = std::nullopt) const;

 private:
  QString name_;
  LogFacility& facility_;
};

}  // namespace glowmere::logging
