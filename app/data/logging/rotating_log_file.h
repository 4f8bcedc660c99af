#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

#include "data/logging/log_clock.h"
#include "data/logging/log_record.h"

namespace glowmere::logging {

// The log file output: appends each record's lines to the current file, closes it after two idle
// minutes and, at a check at most every five minutes, rotates it once it has reached the rotation
// size, keeping five older generations ("<file>.1" newest to "<file>.5" oldest).
//
// Writes are synchronous on the UI thread, so records land in the order they were logged and a
// rotation is complete before the next record is written. Failures are reported on `reports`
// (standard output in the application). A record that cannot be written is tried once more on a
// reopened file; when that fails too, file output stops for good and the rest of the log goes on.
class RotatingLogFile {
 public:
  static constexpr std::uintmax_t kRotationSize = 5 * 1024 * 1024;
  static constexpr int kGenerations = 5;
  static constexpr std::chrono::seconds kIdleClose{120};
  static constexpr std::chrono::seconds kRotationCheckInterval{300};

  RotatingLogFile(QString path, std::uintmax_t rotationSize, LogClock& clock, std::ostream& reports);
  ~RotatingLogFile();
  RotatingLogFile(const RotatingLogFile&) = delete;
  RotatingLogFile& operator=(const RotatingLogFile&) = delete;

  // Runs the rotation check that is due at start and makes sure the file can be opened for
  // appending; returns the file-system error when it cannot.
  std::optional<LogError> start();

  void write(const LogRecord& record);

  bool stopped() const { return stopped_; }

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
  bool stopped_ = false;
};

}  // namespace glowmere::logging
