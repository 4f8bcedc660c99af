#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

#include "logging/log_clock.h"
#include "logging/log_record.h"

namespace glowmere::logging {

// The log file output: appends each record's lines to the current file, closes it after two idle
// minutes and, at a check at most every five minutes, rotates it once it has reached the rotation
// size, keeping five older generations ("<file>.1" newest to "<file>.5" oldest).
//
// Writes are synchronous on the UI thread, so records land in the order they were logged and a
// rotation is complete before the next record is written. Failures are reported on `reports`
// (standard output in the application). A record that cannot be written is tried once more on a
// reopened file; when that fails too, file output pauses: records are not written to the file
// until kRetryBackOff has passed, and the first record after it tries again. So a full disk costs
// at most one failed attempt per back-off, and a transient failure does not end file logging.
class RotatingLogFile {
 public:
  static constexpr std::uintmax_t kRotationSize = 5 * 1024 * 1024;
  static constexpr int kGenerations = 5;
  static constexpr std::chrono::seconds kIdleClose{120};
  static constexpr std::chrono::seconds kRotationCheckInterval{300};
  static constexpr std::chrono::seconds kRetryBackOff{5};

  RotatingLogFile(QString path, std::uintmax_t rotationSize, LogClock& clock, std::ostream& reports);
  ~RotatingLogFile();
  RotatingLogFile(const RotatingLogFile&) = delete;
  RotatingLogFile& operator=(const RotatingLogFile&) = delete;

  // Runs the rotation check that is due at start and makes sure the file can be opened for
  // appending; returns the file-system error when it cannot.
  std::optional<LogError> start();

  void write(const LogRecord& record);

  // Whether file output waits for the back-off after a failed retry.
  bool paused() const { return pausedUntil_.has_value(); }

 private:
  bool writeWithRetry(const LogRecord& record);
  bool append(const QByteArray& bytes);
  void close();
  void checkRotation();
  void rotate();
  bool move(const QString& from, const QString& to, QString& reason) const;
  QString generation(int number) const;
  void report(std::string_view message, const QString& reason) const;

  QString path_;
  std::uintmax_t rotationSize_;
  LogClock& clock_;
  std::ostream& reports_;
  QFile file_;
  std::unique_ptr<LogTimer> idleTimer_;
  std::chrono::steady_clock::time_point nextCheck_ = std::chrono::steady_clock::time_point::min();
  std::optional<std::chrono::steady_clock::time_point> pausedUntil_;
};

}  // namespace glowmere::logging
