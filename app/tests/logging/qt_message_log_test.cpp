/*
 * Sends messages through Qt's logging macros while a QtMessageLog is alive and checks that they
 * arrive, in order, in both the history and the log file. The event loop has to run for this,
 * because the test waits for the records by processing events. Messages below the root level, or
 * sent after the route is gone, must leave no record.
 */
#include "logging/qt_message_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <functional>
#include <sstream>
#include <thread>

#include "logging/log_messages.h"
#include "logging/setup_logging.h"
#include "manual_log_clock.h"

namespace glowmere::logging {
namespace {

Q_LOGGING_CATEGORY(lcToolkitTest, "glowmere.test.toolkit")

// Runs the event loop until `done` holds, for at most five seconds.
bool spinUntil(const std::function<bool()>& done) {
  // The condition is tested before the time limit and once more on return, so a result that
  // arrives in the last pass still counts.
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return done();
}

TEST(QtMessageLog, MessagesOfTheToolkitReachTheLogFileUnderTheirCategoryAndLevel) {
  QTemporaryDir root;
  testing::ManualLogClock clock;
  std::ostringstream reports;
  LogFacility facility(clock);
  LogHistory history;
  setupLogging(facility, history, root.path(), clock, reports);
  {
    // The route lasts until the end of this block, so the wait for the five records has to happen
    // inside it.
    const QtMessageLog route(facility);
    qCDebug(lcToolkitTest) << "below the root level";
    qCInfo(lcToolkitTest) << "noted";
    qCWarning(lcToolkitTest) << "odd";
    qCCritical(lcToolkitTest) << "broken";
    qWarning("uncategorised");
    // From a thread of its own, as the toolkit's own threads report.
    std::thread([] { qCWarning(lcToolkitTest) << "from a worker"; }).join();
    ASSERT_TRUE(spinUntil([&] { return history.records().size() == 5; }));
  }
  qCWarning(lcToolkitTest) << "after the route closed";
  // Gives a message that was wrongly queued after the route closed the chance to arrive, so that
  // the size check below would catch it.
  QCoreApplication::processEvents();

  struct Row {
    QString logger;
    LogLevel level;
    QString message;
  };
  // The debug message is missing because setup leaves the root level at info. Critical becomes
  // severe, and a message without a category goes under Qt's "default".
  const std::vector<Row> expected = {
      {"glowmere.test.toolkit", log_levels::kInfo, "noted"},
      {"glowmere.test.toolkit", log_levels::kWarning, "odd"},
      {"glowmere.test.toolkit", log_levels::kSevere, "broken"},
      {"default", log_levels::kWarning, "uncategorised"},
      {"glowmere.test.toolkit", log_levels::kWarning, "from a worker"},
  };
  ASSERT_EQ(history.records().size(), expected.size());
  QFile file(QDir(root.path()).filePath(log_messages::text(log_messages::kLogFileName)));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), qsizetype(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].message.toStdString());
    EXPECT_EQ(history.records()[i].loggerName, expected[i].logger);
    EXPECT_EQ(history.records()[i].level, expected[i].level);
    // The comparison starts at the level, since the thread name and time before it vary from run
    // to run.
    const QString tail =
        QString::fromUtf8(expected[i].level.name.data(), qsizetype(expected[i].level.name.size())) + " " +
        expected[i].logger + " - " + expected[i].message;
    EXPECT_TRUE(lines[qsizetype(i)].endsWith(tail)) << lines[qsizetype(i)].toStdString();
  }
}

}  // namespace
}  // namespace glowmere::logging
