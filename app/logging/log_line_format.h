#pragma once

#include <QString>

#include "logging/log_record.h"

namespace glowmere::logging {

// The lines of one record in the log file, ended by a line break:
// "[thread] 2026-03-01 14:05:09.123 INFO logger - message", the microseconds appended to the
// milliseconds only when they are not zero; then, for an error, "### Type: text", its trace and
// "### Caused by: Type: text" for each cause.
QString formatLogLine(const LogRecord& record, const QString& threadName);

// The name of the calling thread as the log file shows it ("unnamed" when it has none).
QString currentLogThreadName();

}  // namespace glowmere::logging
