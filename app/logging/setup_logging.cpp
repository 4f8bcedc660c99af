/*
 * Connects the log facility to its outputs: the in-memory history always, the log file only if its
 * folder and the file itself can be opened. The listeners keep references to the history, clock
 * and report stream, so these must outlive the facility's use.
 */
#include "logging/setup_logging.h"

#include <QDir>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "logging/log_messages.h"
#include "logging/logger.h"
#include "logging/logs_directory.h"
#include "logging/rotating_log_file.h"

namespace glowmere::logging {
namespace {

// A folder that already exists is not an error.
std::optional<LogError> createDirectory(const QString& directory) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(directory.toStdU16String()), error);
  if (!error) {
    return std::nullopt;
  }
  return LogError{log_messages::text(log_messages::kFileSystemError),
                  log_messages::text(log_messages::kCannotCreateFolder) + ": " + directory + ": " +
                      QString::fromStdString(error.message()),
                  std::nullopt, nullptr};
}

}  // namespace

void setupLogging(LogFacility& facility, LogHistory& history, const QString& directory, LogClock& clock,
                  std::ostream& reports) {
  facility.setLevel(log_levels::kInfo);
  // Subscribed before the file is tried, so the warning below reaches the history even when there
  // is no file.
  facility.subscribe([&history](const LogRecord& record) { history.add(record); });

  std::optional<LogError> error = createDirectory(directory);
  if (!error) {
    // Shared because std::function needs a copyable callable; the listener's copy then keeps the
    // file alive after this function returns.
    auto file = std::make_shared<RotatingLogFile>(
        QDir(directory).filePath(log_messages::text(log_messages::kLogFileName)),
        RotatingLogFile::kRotationSize, clock, reports);
    error = file->start();
    if (!error) {
      facility.subscribe([file](const LogRecord& record) { file->write(record); });
      return;
    }
  }
  Logger(log_messages::text(log_messages::kLoggingLogger), facility)
      .log(log_levels::kWarning, log_messages::text(log_messages::kFileLoggingUnavailable), std::move(error));
}

void setupLogging() {
  // The static's initializer runs once, so later calls do not subscribe the outputs again and
  // records are not doubled.
  static const bool done = [] {
    setupLogging(LogFacility::instance(), logHistory(), logsDirectory(), LogClock::system(), std::cout);
    return true;
  }();
  (void)done;
}

}  // namespace glowmere::logging
