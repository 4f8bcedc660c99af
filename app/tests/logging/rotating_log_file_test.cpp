/*
 * Drives a RotatingLogFile over a real temporary folder with a hand-moved clock, and judges it by
 * the files on disk and the reports it writes to a stream. The tests cover the idle close, the
 * shift of full files through numbered generations, the pause after failed writes and a failed
 * start. Time passes just through clock_.advance(), so each limit can be tried right before and
 * right at its end.
 */
#include "logging/rotating_log_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <sstream>

#include "logging/log_line_format.h"
#include "logging/log_messages.h"
#include "manual_log_clock.h"

namespace glowmere::logging {
namespace {

// Members are built in order and destroyed in reverse. file_ comes last because it needs the
// folder's path, the clock and the report stream, and it must be gone before them.
class RotatingLogFileTest : public ::testing::Test {
 protected:
  QString path(const QString& name = log_messages::text(log_messages::kLogFileName)) const {
    return QDir(folder_.path()).filePath(name);
  }
  // Generation 1 is the newest rotated file; higher numbers are older.
  QString generation(int number) const { return path() + "." + QString::number(number); }

  LogRecord record(const QString& message) const {
    return LogRecord{log_levels::kInfo, message,      "glowmere.test",
                     clock_.wallTime(), std::nullopt, std::nullopt};
  }
  // Formats with the current thread's name, so it matches the file just for records written from
  // the test's own thread.
  static QString line(const LogRecord& record) { return formatLogLine(record, currentLogThreadName()); }

  static QByteArray read(const QString& file) {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    return in.readAll();
  }
  static void put(const QString& file, const QByteArray& content) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
  }
  static std::uintmax_t size(const QString& file) { return std::filesystem::file_size(file.toStdString()); }

  // How often `message` appears in the reports on standard output.
  int reported(std::string_view message) const {
    const std::string all = reports_.str();
    int count = 0;
    for (auto at = all.find(message); at != std::string::npos; at = all.find(message, at + 1)) {
      ++count;
    }
    return count;
  }

  QTemporaryDir folder_;
  testing::ManualLogClock clock_;
  std::ostringstream reports_;
  RotatingLogFile file_{path(), RotatingLogFile::kRotationSize, clock_, reports_};
};

// Renaming the file shows whether it is open: an open handle keeps writing to the renamed file,
// while a closed one is opened again under the original name and makes a new file there.
TEST_F(RotatingLogFileTest, AppendsRecordsAndClosesTheFileAfterTwoIdleMinutes) {
  put(path(), "earlier\n");
  // start() returns an error or nothing, so an empty result means success.
  ASSERT_FALSE(file_.start());
  const LogRecord first = record("first");
  file_.write(first);
  // Read while the log file is still open, so a record must have reached the disk by the time
  // write() returns.
  EXPECT_EQ(read(path()), "earlier\n" + line(first).toUtf8());

  // Still open a moment before the idle time: the record follows the renamed file.
  clock_.advance(RotatingLogFile::kIdleClose - std::chrono::seconds(1));
  ASSERT_TRUE(QFile::rename(path(), path("kept")));
  const LogRecord second = record("second");
  file_.write(second);
  EXPECT_EQ(read(path("kept")), "earlier\n" + line(first).toUtf8() + line(second).toUtf8());

  // The idle time restarted with that record; once it has passed the next record reopens by name.
  clock_.advance(RotatingLogFile::kIdleClose);
  ASSERT_TRUE(QFile::rename(path("kept"), path("closed")));
  const LogRecord third = record("third");
  file_.write(third);
  EXPECT_EQ(read(path()), line(third).toUtf8());
  EXPECT_TRUE(reports_.str().empty()) << reports_.str();
}

// Follows one rotation from a full set of generations. Each file moves up one number, the content
// of the last generation is lost, and a new current file begins with a notice of the rotation.
TEST_F(RotatingLogFileTest, RotatesAFullFileAtTheNextCheckReplacingTheOldestGeneration) {
  for (int number = 1; number <= RotatingLogFile::kGenerations; ++number) {
    put(generation(number), "generation " + QByteArray::number(number));
  }
  put(path(), "small\n");
  ASSERT_FALSE(file_.start());

  // Reaching the size between checks changes nothing until the next check is due.
  std::filesystem::resize_file(path().toStdString(), RotatingLogFile::kRotationSize);
  const LogRecord early = record("before the check");
  file_.write(early);
  clock_.advance(RotatingLogFile::kRotationCheckInterval - std::chrono::seconds(1));
  file_.write(early);
  EXPECT_FALSE(QFile::exists(generation(RotatingLogFile::kGenerations + 1)));
  EXPECT_EQ(read(generation(1)), "generation 1");

  // Completes the check interval to the second. The record that meets the due check is still
  // written to the old file, which is then rotated.
  clock_.advance(std::chrono::seconds(1));
  const LogRecord due = record("at the check");
  file_.write(due);

  // The old file holds the padded size, the early record twice and the due record. Lengths in
  // characters equal lengths in bytes because the lines are plain ASCII.
  EXPECT_EQ(size(generation(1)), RotatingLogFile::kRotationSize + 2 * line(early).size() + line(due).size());
  for (int number = 2; number <= RotatingLogFile::kGenerations; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(read(generation(number)), "generation " + QByteArray::number(number - 1));
  }
  EXPECT_FALSE(QFile::exists(generation(RotatingLogFile::kGenerations + 1)));
  // The notice carries the present wall time, as the clock has not moved since the rotation.
  const LogRecord rotated{log_levels::kInfo,
                          log_messages::text(log_messages::kRotatedLog),
                          log_messages::text(log_messages::kRotationLogger),
                          clock_.wallTime(),
                          std::nullopt,
                          std::nullopt};
  EXPECT_EQ(read(path()), line(rotated).toUtf8());
  EXPECT_TRUE(reports_.str().empty()) << reports_.str();
}

// A file already at the size limit is rotated by start() itself, without waiting for a check.
// Generation 1 is missing, so after the shift number 2 is empty: old 2 has become 3 and the full
// file has become 1.
TEST_F(RotatingLogFileTest, RotatesAtStartSkippingMissingGenerations) {
  put(path(), QByteArray(RotatingLogFile::kRotationSize, 'x'));
  put(generation(2), "generation 2");
  ASSERT_FALSE(file_.start());

  EXPECT_EQ(size(generation(1)), RotatingLogFile::kRotationSize);
  EXPECT_FALSE(QFile::exists(generation(2)));
  EXPECT_EQ(read(generation(3)), "generation 2");
  EXPECT_TRUE(read(path()).endsWith(log_messages::text(log_messages::kRotatedLog).toUtf8() + "\n"));
}

TEST_F(RotatingLogFileTest, AFailedRetryPausesFileOutputUntilTheBackOffHasPassed) {
  if (!QFile::exists("/dev/full")) {
    GTEST_SKIP() << "needs /dev/full to fail writes";
  }
  using std::chrono_literals::operator""ms;
  // Opening /dev/full works but writes to it fail for lack of space, so start() succeeds and the
  // trouble begins with the first record.
  ASSERT_TRUE(QFile::link("/dev/full", path()));
  ASSERT_FALSE(file_.start());

  file_.write(record("lost"));
  EXPECT_EQ(reported(log_messages::kCannotWrite), 2) << "the write and its one retry on a reopened file";
  EXPECT_EQ(reported(log_messages::kFileOutputPaused), 1);
  EXPECT_TRUE(file_.paused());

  // Within the back-off nothing is tried, so a full disk is not hammered with every record.
  std::string before = reports_.str();
  // One millisecond short of the back-off, so the record is dropped without an attempt and without
  // a report.
  clock_.advance(RotatingLogFile::kRetryBackOff - 1ms);
  file_.write(record("not tried"));
  EXPECT_EQ(reports_.str(), before);

  // The first record after it tries again; the disk is still full, so output pauses again.
  clock_.advance(1ms);
  file_.write(record("tried and lost"));
  // The counts run over the whole test: two failed attempts for each of the two tried records, and
  // one pause for each.
  EXPECT_EQ(reported(log_messages::kCannotWrite), 4);
  EXPECT_EQ(reported(log_messages::kFileOutputPaused), 2);

  // The disk has room again: the first record after the next back-off reaches the file.
  ASSERT_TRUE(QFile::remove(path()));
  clock_.advance(RotatingLogFile::kRetryBackOff);
  before = reports_.str();
  const LogRecord back = record("back");
  file_.write(back);
  EXPECT_FALSE(file_.paused());
  // Records lost during the pauses are not written later; the file holds just the new one.
  EXPECT_EQ(read(path()), line(back).toUtf8());
  EXPECT_EQ(reports_.str(), before);
}

TEST_F(RotatingLogFileTest, StartFailsWhenTheFileCannotBeOpened) {
  // A folder with the log file's name makes the open fail.
  ASSERT_TRUE(QDir(folder_.path()).mkdir(log_messages::text(log_messages::kLogFileName)));
  const std::optional<LogError> error = file_.start();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->typeName, log_messages::text(log_messages::kFileSystemError));
  EXPECT_TRUE(error->text.startsWith(log_messages::text(log_messages::kCannotOpen)))
      << error->text.toStdString();
}

}  // namespace
}  // namespace glowmere::logging
