#pragma once

#include <QString>
#include <exception>
#include <optional>

#include "logging/log_facility.h"
#include "update/core/update_instant.h"
#include "update/core/update_problem_report.h"

namespace glowmere::update {

inline const QString kUpdateFailureLogFolder = QStringLiteral("verna_lift");
inline const QString kUpdateFailureLogName = QStringLiteral("last-update-failure.log");
inline const QString kUpdateLoggerName = QStringLiteral("glowmere.updates");

// The code and the details text ("null" when it has none) of an error the updater plugin reported.
struct UpdatePluginErrorText {
  QString code;
  QString details;
};

// What the failure log of an update failure holds.
struct UpdateFailureLogRecord {
  std::exception_ptr error;
  // Only for an error reported by the updater plugin.
  std::optional<UpdatePluginErrorText> pluginError;
  UpdateProblemReport report;
};

// "<application-support folder>/verna_lift/last-update-failure.log".
QString updateFailureLogPath();

// The log's text, each line ended by a line feed: "Failed: <time>", "Error: ...", for a plugin error
// "Code: ..." and "Details: ...", an empty line, then the report. The error, code and details go
// through the report's redaction too, so a secret in an error message never reaches the file or the
// application log.
QString updateFailureLogText(const UpdateFailureLogRecord& record, UpdateInstant failedAt);

// Writes the log of the last update failure over any earlier one: a temporary file of mode 0600 in
// the log's folder (created with mode 0700 when missing), flushed, then renamed over the log; then
// the same text goes to the application log as a warning of "glowmere.updates". Never raises: when
// any step fails, nothing is written and nothing logged.
void writeUpdateFailureLog(const UpdateFailureLogRecord& record,
                           logging::LogFacility& facility = logging::LogFacility::instance());

}  // namespace glowmere::update
