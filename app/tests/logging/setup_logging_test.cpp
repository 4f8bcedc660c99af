/*
 * Sets up logging as a whole and checks that records pass from a Logger through the facility to
 * both the history and the file. When the file cannot be used, setup must still succeed with the
 * history alone and leave a warning there that carries the cause.
 */
#include "logging/setup_logging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sstream>

#include "logging/log_line_format.h"
#include "logging/log_messages.h"
#include "logging/logger.h"
#include "manual_log_clock.h"

namespace glowmere::logging {
namespace {

// The facility, history, clock and stream are passed to setupLogging by the tests, so they live in
// the fixture and outlast what a test logs.
class SetupLoggingTest : public ::testing::Test {
 protected:
  QTemporaryDir root_;
  testing::ManualLogClock clock_;
  std::ostringstream reports_;
  LogFacility facility_{clock_};
  LogHistory history_;
};

TEST_F(SetupLoggingTest, KeepsAndWritesInfoAndAboveInLoggingOrder) {
  // None of these nested folders exists yet, so setup has to create them before it can open the
  // file.
  const QString folder = QDir(root_.path()).filePath("state/Glowmere/logs");
  setupLogging(facility_, history_, folder, clock_, reports_);
  EXPECT_EQ(facility_.level(), log_levels::kInfo);

  const Logger updates("glowmere.updates", facility_);
  const Logger engine("lumen::store", facility_);
  // Fine and finer lie below the info level that setup chose, so neither record may reach the
  // history or the file.
  updates.log(log_levels::kFine, "dropped");
  engine.log(log_levels::kFiner, "dropped too");
  updates.log(log_levels::kWarning, "slow mirror");
  clock_.advance(std::chrono::milliseconds(5));
  engine.log(log_levels::kSevere, "store locked");
  engine.log(log_levels::kInfo, "store open");

  ASSERT_EQ(history_.records().size(), 3u);
  QByteArray expected;
  for (const LogRecord& record : history_.records()) {
    // The expected file is built from the history, so both must hold the same records in the same
    // order. The thread name matches because the test logs from this thread.
    expected += formatLogLine(record, currentLogThreadName()).toUtf8();
  }
  EXPECT_EQ(history_.records()[0].message, "slow mirror");
  EXPECT_EQ(history_.records()[1].loggerName, "lumen::store");
  EXPECT_EQ(history_.records()[1].level, log_levels::kSevere);

  QFile file(QDir(folder).filePath(log_messages::text(log_messages::kLogFileName)));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), expected);
}

TEST_F(SetupLoggingTest, RunsOnTheHistoryAloneWhenTheFileIsOutOfReach) {
  struct Case {
    const char* name;
    QString blocked;  // a regular file or a folder planted where the log needs the other
    bool plantFolder;
    QString folder;
  };
  const QString base = root_.path();
  // The first row puts a file where a parent folder is needed, so the log folder cannot be made.
  // The second puts a folder where the log file belongs, so the file cannot be opened.
  const Case cases[] = {
      {"folder blocked by a file", base + "/blocked", false, base + "/blocked/logs"},
      {"log file is a folder", base + "/logs/glowmere.log", true, base + "/logs"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row gets its own facility and history, which keeps the warning of one row out of the
    // record count of the next.
    LogFacility facility(clock_);
    LogHistory history;
    if (row.plantFolder) {
      ASSERT_TRUE(QDir().mkpath(row.blocked));
    } else {
      QFile planted(row.blocked);
      // Opening for writing creates the empty file that stands in the way.
      ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    }

    setupLogging(facility, history, row.folder, clock_, reports_);
    Logger("glowmere.updates", facility).log(log_levels::kInfo, "still kept");

    // The warning comes from setup itself and is therefore first; the record logged afterwards is
    // second.
    ASSERT_EQ(history.records().size(), 2u);
    const LogRecord& warning = history.records().front();
    EXPECT_EQ(warning.level, log_levels::kWarning);
    EXPECT_EQ(warning.loggerName, log_messages::text(log_messages::kLoggingLogger));
    EXPECT_EQ(warning.message, log_messages::text(log_messages::kFileLoggingUnavailable));
    ASSERT_TRUE(warning.error);
    EXPECT_EQ(warning.error->typeName, log_messages::text(log_messages::kFileSystemError));
    EXPECT_EQ(history.records().back().message, "still kept");
  }
}

}  // namespace
}  // namespace glowmere::logging
