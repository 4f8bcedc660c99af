/*
 * Redirects the log and data folders to a temporary directory, then starts logging, the bridge and
 * the engine in that order. It polls the log file for the engine's own message, which shows that
 * engine lines reach the app's log, and then saves a window size, restarts the engine and reads
 * the size back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bridge/api/initialize.h"
#include "bridge/api/ui.h"
#include "bridge/lumen_lib.h"
#include "bridge/stand_in_fixture.h"
#include "logging/setup_logging.h"

// The application's start-up against the engine stand-in, through the process-wide instances:
// the app log, LumenLib.init with its log bridge, and the engine's start. The one test in this
// program that initialises LumenLib::instance().
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;
using testing::failureMessage;

// A file that can't be opened reads as empty, so polling before the log exists just counts as not
// found yet.
QString readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(Startup, EngineLogLinesLandInTheLogFileAndSettingsSurviveARestart) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // Both variables must be in place before logging and the engine start, or they would use the
  // real user folders.
  qputenv("LOCALAPPDATA", root.path().toLocal8Bit());
  qputenv("LUMEN_DATA_DIR", root.filePath("engine").toLocal8Bit());
  testing::LibraryDirScope scope(LUMEN_LIBRARY_DIR);

  logging::setupLogging();
  const auto init = awaitVoid(LumenLib::instance().init());
  ASSERT_FALSE(init.failure) << failureMessage(init.failure).toStdString();
  ASSERT_FALSE(awaitVoid(shutdownEngine()).failure) << "closes a store opened elsewhere in this process";
  const auto started = awaitVoid(initializeEngine());
  ASSERT_FALSE(started.failure) << failureMessage(started.failure).toStdString();

  const QString log = QDir(root.path()).filePath("Brightfold Inc/Glowmere/logs/glowmere.log");
  EXPECT_TRUE(testing::spinUntil([&log] {
    return readFile(log).contains(" INFO lumen::initialize - Engine started");
  })) << readFile(log).toStdString();

  // The engine is stopped and started between write and read, so the size has to outlast the
  // shutdown.
  ASSERT_FALSE(awaitVoid(UIConfig(1024, 768).write()).failure);
  ASSERT_FALSE(awaitVoid(shutdownEngine()).failure);
  ASSERT_FALSE(awaitVoid(initializeEngine()).failure);
  const auto read = awaitTask(UIConfig::read());
  ASSERT_TRUE(read.value) << failureMessage(read.failure).toStdString();
  EXPECT_EQ(*read.value, UIConfig(1024, 768));
  EXPECT_TRUE(
      testing::spinUntil([&log] { return readFile(log).contains("lumen::initialize - Engine stopped"); }));

  // The temporary directory is removed when the test ends, so later tests in this process must not
  // inherit its path.
  qunsetenv("LOCALAPPDATA");
  qunsetenv("LUMEN_DATA_DIR");
}

}  // namespace
}  // namespace glowmere::engine
