/*
 * Checks the text that a log record turns into, by comparing whole lines for a table of records,
 * and the thread name that such a line begins with. The helpers fix the level, message and logger,
 * so the rows differ just in time, error and trace.
 */
#include "logging/log_line_format.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>

#include <memory>

namespace glowmere::logging {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Reads the date as local time because the log line shows local time; the expected text then holds
// in whatever time zone the test runs. QTime stops at milliseconds, so microseconds are added
// apart: 123 ms and 45 µs give ".123045".
std::chrono::system_clock::time_point localTime(QDate date, QTime time, int extraMicros = 0) {
  const qint64 millis = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
  return std::chrono::system_clock::time_point(milliseconds(millis) + microseconds(extraMicros));
}

LogRecord record(std::chrono::system_clock::time_point time, std::optional<LogError> error = std::nullopt,
                 std::optional<QString> trace = std::nullopt) {
  return LogRecord{log_levels::kWarning, "Upload failed", "glowmere.updates", time,
                   std::move(error),     std::move(trace)};
}

struct FormatCase {
  const char* name;
  LogRecord record;
  QString expected;
};

TEST(LogLineFormat, WritesTheRecordAndItsErrorLines) {
  const auto at = localTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123));
  const QString head = "[ui] 2026-03-01 14:05:09.123 WARNING glowmere.updates - Upload failed";
  const auto rootCause =
      std::make_shared<const LogError>(LogError{"OSError", "Broken pipe", std::nullopt, nullptr});
  const auto cause =
      std::make_shared<const LogError>(LogError{"IOError", "short write", "#0 flush", rootCause});

  // A trace on the record takes the place of the error's own: with "#0 run" on the record and "#0
  // main" on the error, just "#0 run" is printed. In a chain, each cause gets a "Caused by" line,
  // followed by its trace if it has one.
  const FormatCase cases[] = {
      {"plain", record(at), head + "\n"},
      {"microseconds only when not zero", record(localTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123), 45)),
       "[ui] 2026-03-01 14:05:09.123045 WARNING glowmere.updates - Upload failed\n"},
      {"padded fields, hours from zero", record(localTime(QDate(2026, 1, 2), QTime(0, 0, 0, 7))),
       "[ui] 2026-01-02 00:00:00.007 WARNING glowmere.updates - Upload failed\n"},
      {"error on its own line", record(at, LogError{"StateError", "Bad state", std::nullopt, nullptr}),
       head + "\n### StateError: Bad state\n"},
      {"error's own trace", record(at, LogError{"StateError", "Bad state", "#0 main", nullptr}),
       head + "\n### StateError: Bad state\n#0 main\n"},
      {"record's trace before the error's",
       record(at, LogError{"StateError", "Bad state", "#0 main", nullptr}, "#0 run"),
       head + "\n### StateError: Bad state\n#0 run\n"},
      {"trace without error", record(at, std::nullopt, "#0 run"), head + "\n#0 run\n"},
      {"chain of causes", record(at, LogError{"UploadError", "gave up", std::nullopt, cause}),
       head + "\n### UploadError: gave up\n### Caused by: IOError: short write\n#0 flush"
              "\n### Caused by: OSError: Broken pipe\n"},
  };
  for (const FormatCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(formatLogLine(row.record, "ui").toStdString(), row.expected.toStdString());
  }
}

TEST(LogLineFormat, NamesTheCallingThread) {
  QThread* thread = QThread::currentThread();
  const QString previous = thread->objectName();
  // An empty object name must come out as "unnamed". Later tests run on this same thread, so its
  // old name is put back at the end.
  thread->setObjectName(QString());
  EXPECT_EQ(currentLogThreadName(), "unnamed");
  thread->setObjectName("ui");
  EXPECT_EQ(currentLogThreadName(), "ui");
  thread->setObjectName(previous);
}

}  // namespace
}  // namespace glowmere::logging
