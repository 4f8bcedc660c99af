#pragma once

#include <QString>

#include <vector>

#include "logging/log_facility.h"
#include "logging/log_record.h"

namespace glowmere::logging::testing {

// The records of the process's app log from the first call on. The recorder stays subscribed for
// the process's life, as the log does; tests clear it before what they watch.
inline std::vector<LogRecord>& recordedLog() {
  static std::vector<LogRecord>* const records = [] {
    auto* kept = new std::vector<LogRecord>;
    LogFacility::instance().subscribe([kept](const LogRecord& record) { kept->push_back(record); });
    return kept;
  }();
  return *records;
}

// The recorded records of one logger.
inline std::vector<LogRecord> recordsOf(const QString& loggerName) {
  std::vector<LogRecord> found;
  for (const LogRecord& record : recordedLog()) {
    if (record.loggerName == loggerName) {
      found.push_back(record);
    }
  }
  return found;
}

}  // namespace glowmere::logging::testing
