/*
 * Appends log records to a file and moves it aside when it grows too large. A record passes the
 * pause check, is written with one retry, and then may trigger a size check and a rotation. The
 * file is opened on demand by append and closed by the idle timer, a failure, a rotation or the
 * destructor, so every path must cope with a closed file.
 */
#include "logging/rotating_log_file.h"

#include <filesystem>
#include <system_error>

#include "logging/log_line_format.h"
#include "logging/log_messages.h"

namespace glowmere::logging {
namespace {

std::filesystem::path toPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

// Unbuffered, so each record is handed to the system by the write itself and not held until a
// flush.
constexpr QIODevice::OpenMode kAppendMode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;

}  // namespace

RotatingLogFile::RotatingLogFile(QString path, std::uintmax_t rotationSize, LogClock& clock,
                                 std::ostream& reports)
    : path_(std::move(path)),
      rotationSize_(rotationSize),
      clock_(clock),
      reports_(reports),
      file_(path_),
      idleTimer_(clock.createTimer([this] { close(); })) {}

RotatingLogFile::~RotatingLogFile() {
  close();
}

std::optional<LogError> RotatingLogFile::start() {
  checkRotation();
  // A rotation in the check above writes its own record and can leave the file open, which already
  // proves that it opens.
  if (file_.isOpen()) {
    return std::nullopt;
  }
  if (!file_.open(kAppendMode)) {
    return LogError{log_messages::text(log_messages::kFileSystemError),
                    log_messages::text(log_messages::kCannotOpen) + ": " + path_ + ": " + file_.errorString(),
                    std::nullopt, nullptr};
  }
  // This was only a trial; the first record opens the file again.
  file_.close();
  return std::nullopt;
}

void RotatingLogFile::write(const LogRecord& record) {
  if (pausedUntil_) {
    // Records are dropped during the pause: one that begins at 100 s drops a record at 104 s and
    // tries the one at 105 s.
    if (clock_.monotonicTime() < *pausedUntil_) {
      return;
    }
    pausedUntil_.reset();
  }
  if (!writeWithRetry(record)) {
    return;
  }
  // Checked after the write, so the record that reaches the limit stays in the old file.
  checkRotation();
}

bool RotatingLogFile::writeWithRetry(const LogRecord& record) {
  const QByteArray bytes = formatLogLine(record, currentLogThreadName()).toUtf8();
  if (!append(bytes)) {
    report(log_messages::kCannotWrite, file_.errorString());
    close();
    // One retry on a reopened file, then a pause: retrying every record would spin on a full disk.
    if (!append(bytes)) {
      report(log_messages::kCannotWrite, file_.errorString());
      close();
      idleTimer_->stop();
      pausedUntil_ = clock_.monotonicTime() + kRetryBackOff;
      report(log_messages::kFileOutputPaused, {});
      return false;
    }
  }
  idleTimer_->start(kIdleClose);
  return true;
}

bool RotatingLogFile::append(const QByteArray& bytes) {
  if (!file_.isOpen() && !file_.open(kAppendMode)) {
    return false;
  }
  // A short write counts as a failure too.
  return file_.write(bytes) == bytes.size();
}

void RotatingLogFile::close() {
  if (!file_.isOpen()) {
    return;
  }
  // Drops the error of an earlier write, so that what is read below belongs to this flush or
  // close. Callers report the write error before closing.
  file_.unsetError();
  if (!file_.flush()) {
    report(log_messages::kCannotFlush, file_.errorString());
  }
  file_.close();
  if (file_.error() != QFileDevice::NoError) {
    report(log_messages::kCannotClose, file_.errorString());
  }
}

void RotatingLogFile::checkRotation() {
  const auto now = clock_.monotonicTime();
  // nextCheck_ starts at the earliest time point, so the first check is always due.
  if (now < nextCheck_) {
    return;
  }
  nextCheck_ = now + kRotationCheckInterval;
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(toPath(path_), error);
  // A file that does not exist yet gives an error here and is not rotated.
  if (error || length < rotationSize_) {
    return;
  }
  rotate();
}

void RotatingLogFile::rotate() {
  QString reason;
  // Goes from the highest number down, 4 to 5 first and 1 to 2 last, so no generation overwrites
  // one still to be moved. The old fifth is replaced.
  for (int number = kGenerations - 1; number >= 1; --number) {
    if (QFile::exists(generation(number)) && !move(generation(number), generation(number + 1), reason)) {
      report(log_messages::kCannotRotate, reason);
    }
  }
  if (!move(path_, generation(1), reason)) {
    // The rename may be refused while the file is open, so it is tried again after closing.
    close();
    if (!move(path_, generation(1), reason)) {
      report(log_messages::kCannotRotate, reason);
      return;
    }
  }
  // An open handle would still point at the renamed file; closing it makes the next append create
  // a new one at path_.
  close();
  // Calls writeWithRetry and not write, so a rotation does not start another check.
  writeWithRetry(LogRecord{log_levels::kInfo, log_messages::text(log_messages::kRotatedLog),
                           log_messages::text(log_messages::kRotationLogger), clock_.wallTime(), std::nullopt,
                           std::nullopt});
}

bool RotatingLogFile::move(const QString& from, const QString& to, QString& reason) const {
  std::error_code error;
  std::filesystem::rename(toPath(from), toPath(to), error);
  if (error) {
    reason = from + ": " + QString::fromStdString(error.message());
    return false;
  }
  return true;
}

QString RotatingLogFile::generation(int number) const {
  return path_ + u'.' + QString::number(number);
}

void RotatingLogFile::report(std::string_view message, const QString& reason) const {
  reports_ << message << ": " << path_.toStdString();
  if (!reason.isEmpty()) {
    reports_ << ": " << reason.toStdString();
  }
  reports_ << std::endl;
}

}  // namespace glowmere::logging
