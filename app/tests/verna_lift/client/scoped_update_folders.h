#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace glowmere::update::testing {

// A test's own temporary folder (TMPDIR) and data folder (XDG_DATA_HOME), both inside one throwaway
// folder; the earlier values come back when the test ends.
class ScopedUpdateFolders {
 public:
  ScopedUpdateFolders()
      : previousTemp_(qgetenv("TMPDIR")),
        hadTemp_(qEnvironmentVariableIsSet("TMPDIR")),
        previousData_(qgetenv("XDG_DATA_HOME")),
        hadData_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
    EXPECT_TRUE(base_.isValid());
    const QString base = QDir(base_.path()).canonicalPath();
    temp_ = base + QStringLiteral("/tmp");
    data_ = base + QStringLiteral("/data");
    EXPECT_TRUE(QDir().mkpath(temp_));
    EXPECT_TRUE(QDir().mkpath(data_));
    qputenv("TMPDIR", QFile::encodeName(temp_));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_));
  }

  ~ScopedUpdateFolders() {
    restore("TMPDIR", hadTemp_, previousTemp_);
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
  QByteArray previousTemp_;
  bool hadTemp_;
  QByteArray previousData_;
  bool hadData_;
  QString temp_;
  QString data_;
};

}  // namespace glowmere::update::testing
