/*
 * Checks the text written after a failed update, the file that holds it and the application log
 * record that repeats it. The tests build a failure record from an exception, optional plugin
 * error text and a diagnostics report, then compare the result in both places. Writing replaces
 * the previous file, keeps it private to the owner and redacts secrets. When the folder cannot be
 * made, neither a file nor a record appears.
 */
#include "update/client/update_failure_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <vector>

#include "logging/log_clock.h"
#include "logging/log_facility.h"
#include "scoped_update_folders.h"
#include "update/core/update_diagnostics.h"
#include "update/core/update_error.h"

namespace glowmere::update::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Whole milliseconds, so the log's three decimals show the instant without rounding.
constexpr UpdateInstant kFailedAt =
    UpdateInstant::fromMicroseconds(1796118076123000);  // 2026-12-01T09:41:16.123Z

// make_exception_ptr copies by the parameter's declared type, so the exception is held as an
// UpdateError and a derived class would be cut down to it. The prefix "Bad state: " in the
// expected text must therefore survive in the base part.
std::exception_ptr failureOf(const UpdateError& error) {
  return std::make_exception_ptr(error);
}

// The recorder's clock is fixed, so the diagnostic line and the report's Generated line both carry
// kFailedAt and the whole text can be compared exactly.
UpdateProblemReport reportWith(std::exception_ptr failure) {
  UpdateDiagnosticsRecorder recorder([] { return kFailedAt; });
  recorder.record(UpdateDiagnosticLevel::kInfo,
                  QStringLiteral("Checking for updates from https://h/app-archive.json"),
                  UpdateDiagnosticStage::kCheck);
  return recorder.buildReport(QStringLiteral("1.4.0"), std::move(failure));
}

// An unreadable file gives empty bytes, which the later checks for "Failed: " or for the number of
// lines turn into a failure.
QByteArray readLogBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UpdateFailureLogTest : public ::testing::Test {
 protected:
  // The constructor body runs once all members exist, so records_ is ready before the first record
  // can arrive. It keeps them in order of arrival, which lets a test take the last one with
  // back().
  UpdateFailureLogTest() {
    facility_.subscribe([this](const logging::LogRecord& record) { records_.push_back(record); });
  }

  ScopedUpdateFolders folders_;
  logging::LogFacility facility_{logging::LogClock::system()};
  std::vector<logging::LogRecord> records_;
};

TEST_F(UpdateFailureLogTest, WritesTheFailureLineByLine) {
  // The error appears twice on purpose: once as the log's own Error line and once as the Failure
  // line within the report.
  const UpdateFailureLogRecord record{
      failureOf(UpdateStateError(QStringLiteral("Install failed."))),
      UpdatePluginErrorText{QStringLiteral("helperRejected"), QStringLiteral("null")},
      reportWith(failureOf(UpdateStateError(QStringLiteral("Install failed."))))};
  EXPECT_EQ(updateFailureLogText(record, kFailedAt),
            QStringLiteral("Failed: 2026-12-01T09:41:16.123Z\n"
                           "Error: Bad state: Install failed.\n"
                           "Code: helperRejected\n"
                           "Details: null\n"
                           "\n"
                           "Update Problem Report\n"
                           "Generated: 2026-12-01T09:41:16.123Z\n"
                           "Package version: 3.2.1\n"
                           "Platform: linux\n"
                           "Channel: stable\n"
                           "App version: 1.4.0\n"
                           "Failure: Bad state: Install failed.\n"
                           "\n"
                           "Diagnostics:\n"
                           "[2026-12-01T09:41:16.123Z] INFO check: Checking for updates from "
                           "https://h/app-archive.json\n"));
  // Without plugin text the Code line is left out altogether, not printed empty.
  const UpdateFailureLogRecord withoutPlugin{record.error, std::nullopt, record.report};
  EXPECT_THAT(updateFailureLogText(withoutPlugin, kFailedAt).toStdString(), Not(HasSubstr("Code:")));
}

TEST_F(UpdateFailureLogTest, ReplacesTheLogInItsOwnFolderAndLogsTheSameText) {
  const UpdateFailureLogRecord first{failureOf(UpdateStateError(QStringLiteral("first"))), std::nullopt,
                                     reportWith(failureOf(UpdateStateError(QStringLiteral("first"))))};
  const UpdateFailureLogRecord second{failureOf(UpdateStateError(QStringLiteral("second"))), std::nullopt,
                                      reportWith(failureOf(UpdateStateError(QStringLiteral("second"))))};
  // Two writes in a row, so that replacing can be told from appending: the file must hold "second"
  // and no trace of "first".
  writeUpdateFailureLog(first, facility_);
  writeUpdateFailureLog(second, facility_);

  const QString path = updateFailureLogPath();
  EXPECT_TRUE(path.startsWith(folders_.data() + QLatin1Char('/')));
  EXPECT_TRUE(path.endsWith(QStringLiteral("/verna_lift/last-update-failure.log")));
  const QString written = QString::fromUtf8(readLogBytes(path));
  EXPECT_TRUE(written.startsWith(QStringLiteral("Failed: ")));
  EXPECT_THAT(written.toStdString(), HasSubstr("Error: Bad state: second\n"));
  EXPECT_THAT(written.toStdString(), Not(HasSubstr("first")));
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // The section from 0 to -2 drops the last part of the path, so this looks at the verna_lift
  // folder itself. Owner-only access is required of it as well as of the file.
  ASSERT_EQ(::stat(QFile::encodeName(path.section(u'/', 0, -2)).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // Hidden files are included, since a leftover temporary file with a leading dot would otherwise
  // go unnoticed.
  EXPECT_EQ(QDir(path.section(u'/', 0, -2)).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("last-update-failure.log")})
      << "no temporary file stays behind";

  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(records_.back().loggerName, QStringLiteral("glowmere.updates"));
  EXPECT_EQ(records_.back().level, logging::log_levels::kWarning);
  // Equality covers the Failed time too, so the file and the record have to carry one and the same
  // text; two built separately could differ there.
  EXPECT_EQ(records_.back().message, written);
}

TEST_F(UpdateFailureLogTest, NoPlantedSecretReachesTheFileOrTheApplicationLog) {
  UpdateDiagnosticsRecorder recorder;
  // Each planted value has its own number and enters by a different route or spelling: a query, a
  // header, a path, plugin text. When one leaks, its number tells which route let it through.
  recorder.record(
      UpdateDiagnosticLevel::kInfo,
      QStringLiteral("Downloading update artifact from https://h/a.zip?access_token=SECRET-1&part=2"),
      UpdateDiagnosticStage::kDownload);
  recorder.record(
      UpdateDiagnosticLevel::kError, QStringLiteral("Download failed."), UpdateDiagnosticStage::kDownload,
      failureOf(UpdateStateError(QStringLiteral("Authorization: Bearer SECRET-2 token=SECRET-3"))));
  const std::exception_ptr failure = failureOf(
      UpdateFileSystemError(QStringLiteral("password : SECRET-4"), QStringLiteral("/tmp/key=SECRET-5")));
  const UpdateFailureLogRecord record{
      failure,
      UpdatePluginErrorText{QStringLiteral("apiKey=SECRET-6"),
                            QStringLiteral("{authorization: Basic SECRET-7, clientSecret: SECRET-8}")},
      recorder.buildReport(QStringLiteral("1.4.0"), failure,
                           QStringLiteral("/tmp/stage?signature=SECRET-9"))};
  writeUpdateFailureLog(record, facility_);

  const QString written = QString::fromUtf8(readLogBytes(updateFailureLogPath()));
  ASSERT_EQ(records_.size(), 1u);
  for (const QString& text : {written, records_.front().message}) {
    const QStringList lines = text.split(u'\n');
    // Guards against an empty pass: a missing or truncated text would contain no secret either.
    EXPECT_GT(lines.size(), 15);
    // Checking line by line puts the offending line in the failure trace instead of the whole log.
    for (const QString& line : lines) {
      SCOPED_TRACE(line.toStdString());
      EXPECT_THAT(line.toStdString(), Not(HasSubstr("SECRET")));
    }
    EXPECT_THAT(text.toStdString(), HasSubstr("Code: apiKey=<redacted>\n"));
    // The key stays and the value goes. "password : SECRET-4" loses the space before the colon and
    // ends at the comma, while in '/tmp/key=SECRET-5' the redacted value runs on over the closing
    // quote, so none is expected before the line break.
    EXPECT_THAT(text.toStdString(),
                HasSubstr("Error: FileSystemException: password: <redacted>, path = '/tmp/key=<redacted>\n"));
  }
}

TEST_F(UpdateFailureLogTest, AFolderThatCannotBeMadeLeavesNoLogAndNoRecord) {
  QFile blocker(folders_.data());
  // Puts a plain file where the data folder was. No folder can be made beneath a file, whatever
  // rights the test runs with, which a permission change would not ensure.
  ASSERT_TRUE(QDir(folders_.data()).removeRecursively());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const UpdateFailureLogRecord record{failureOf(UpdateStateError(QStringLiteral("x"))), std::nullopt,
                                      reportWith(failureOf(UpdateStateError(QStringLiteral("x"))))};
  // The call has to return normally: an exception would fail the test, so a log that cannot be
  // written does not disturb its caller.
  writeUpdateFailureLog(record, facility_);
  EXPECT_TRUE(records_.empty());
  EXPECT_FALSE(QFile::exists(updateFailureLogPath()));
}

}  // namespace
}  // namespace glowmere::update::testing
