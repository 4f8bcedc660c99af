#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace glowmere::update::testing {

// A test's own runtime folder (XDG_RUNTIME_DIR, so the update client's temporary folder is its
// "glowmere" folder) and data folder (XDG_DATA_HOME), both inside one throwaway folder; the earlier
// values come back when the test ends.
class ScopedUpdateFolders {
 public:
  ScopedUpdateFolders()
      : previousRuntime_(qgetenv("XDG_RUNTIME_DIR")),
        hadRuntime_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
        previousData_(qgetenv("XDG_DATA_HOME")),
        hadData_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
    EXPECT_TRUE(base_.isValid());
    const QString base = QDir(base_.path()).canonicalPath();
    const QString runtime = base + QStringLiteral("/run");
    temp_ = runtime + QStringLiteral("/glowmere");
    data_ = base + QStringLiteral("/data");
    EXPECT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    EXPECT_EQ(::mkdir(QFile::encodeName(temp_).constData(), 0700), 0);
    EXPECT_TRUE(QDir().mkpath(data_));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_));
  }

  ~ScopedUpdateFolders() {
    restore("XDG_RUNTIME_DIR", hadRuntime_, previousRuntime_);
    restore("XDG_DATA_HOME", hadData_, previousData_);
  }

  ScopedUpdateFolders(const ScopedUpdateFolders&) = delete;
  ScopedUpdateFolders& operator=(const ScopedUpdateFolders&) = delete;

  const QString& temp() const { return temp_; }
  const QString& data() const { return data_; }

  // The names in the temporary folder that start with `prefix`.
  QStringList tempEntriesStartingWith(const QString& prefix) const {
    return QDir(temp_).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
  }

 private:
  static void restore(const char* name, bool had, const QByteArray& value) {
    if (had) {
      qputenv(name, value);
    } else {
      qunsetenv(name);
    }
  }

  QTemporaryDir base_;
  QByteArray previousRuntime_;
  bool hadRuntime_;
  QByteArray previousData_;
  bool hadData_;
  QString temp_;
  QString data_;
};

}  // namespace glowmere::update::testing
