/*
 * Turns a log record into the text written to the log file. formatLogLine builds the head line
 * from the thread, time, level, logger and message, then adds the error with its chain of causes,
 * or a bare trace when there is no error.
 */
#include "logging/log_line_format.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QThread>

namespace glowmere::logging {
namespace {

QString formatLocalTime(std::chrono::system_clock::time_point time) {
  const auto sinceEpoch = time.time_since_epoch();
  // Rounds down, so the remainder stays within 0 to 999 even for times before the epoch. A
  // fraction of 123456 microseconds gives 123 and 456, shown as ".123456"; a remainder of 7 is
  // padded to "007".
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(sinceEpoch);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch - millis).count();
  QString text =
      QDateTime::fromMSecsSinceEpoch(millis.count(), Qt::LocalTime).toString("yyyy-MM-dd HH:mm:ss.zzz");
  if (micros != 0) {
    text += QString::number(micros).rightJustified(3, u'0');
  }
  return text;
}

// The error's type and text, its trace (the record's trace takes the place of the outermost error's)
// and the lines of its causes.
void appendError(QString& out, const LogError& error, const std::optional<QString>& recordTrace) {
  out += error.typeName + ": " + error.text;
  if (const auto& trace = recordTrace ? recordTrace : error.stackTrace) {
    out += u'\n' + *trace;
  }
  if (error.cause) {
    out += "\n### Caused by: ";
    // Causes get no record trace, so each shows its own and the record's is not repeated.
    appendError(out, *error.cause, std::nullopt);
  }
}

}  // namespace

QString formatLogLine(const LogRecord& record, const QString& threadName) {
  QString out = u'[' + threadName + "] " + formatLocalTime(record.time) + u' ' +
                QLatin1StringView(record.level.name.data(), qsizetype(record.level.name.size())) + u' ' +
                record.loggerName + " - " + record.message;
  if (record.error) {
    out += "\n### ";
    appendError(out, *record.error, record.stackTrace);
  } else if (record.stackTrace) {
    out += u'\n' + *record.stackTrace;
  }
  out += u'\n';
  return out;
}

QString currentLogThreadName() {
  const QString name = QThread::currentThread()->objectName();
  return name.isEmpty() ? QStringLiteral("unnamed") : name;
}

}  // namespace glowmere::logging
