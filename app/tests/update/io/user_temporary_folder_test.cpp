/*
 * Checks which folder is chosen for the user's temporary files, and how it is made, by pointing
 * the environment at a throwaway tree. ScopedVariable changes a variable and puts it back at the
 * end of its scope, which matters because the environment is shared by the whole process. The
 * tests then look at the returned path, the mode and owner on disk, and the error raised for a
 * folder that must not be used.
 */
#include "update/io/user_temporary_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

#include "update/core/update_error.h"

namespace glowmere::update::testing {
namespace {

// Sets or unsets an environment variable for one scope.
class ScopedVariable {
 public:
  // The old value is read in the initialisers, before the body overwrites it. Passing std::nullopt
  // unsets the variable.
  ScopedVariable(const char* name, std::optional<QString> value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
    if (value) {
      qputenv(name_, QFile::encodeName(*value));
    } else {
      qunsetenv(name_);
    }
  }
  ~ScopedVariable() {
    if (had_) {
      qputenv(name_, previous_);
    } else {
      qunsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly in the middle of another scope.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive this object, as a string literal does.
  const char* name_;
  // qgetenv gives an empty array for an unset variable as well as an empty one, so this flag
  // decides between restoring and unsetting.
  bool had_;
  QByteArray previous_;
};

// lstat describes a link itself and not its target. On failure the test is marked failed but goes
// on with a zeroed status.
struct stat statusOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
  return status;
}

// Drops the file type and keeps the setuid, setgid and sticky bits with the permissions: 040700
// gives 0700.
mode_t modeOf(const QString& path) {
  return statusOf(path).st_mode & 07777;
}

// Never the shared /tmp: the runtime folder, else the cache folder, else ~/.cache; made owner-only.
TEST(UserTemporaryFolder, IsAFolderOfTheUsersOwnNeverTheSharedOne) {
  const QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  // Links in the temporary path are resolved first, so none lies on the way to the folders under
  // test.
  const QString root = QDir(base.path()).canonicalPath();
  struct Row {
    const char* name;
    std::optional<QString> runtime;
    std::optional<QString> cache;
    QString expected;
    // Folders that did not exist before, made on the way.
    QStringList madeLevels = {};
  };
  // The rows share one tree: the third finds the folder that the second made.
  const Row rows[] = {
      {"the runtime folder", root + QStringLiteral("/run"), root + QStringLiteral("/cache"),
       root + QStringLiteral("/run/glowmere")},
      {"no runtime folder: the cache folder", std::nullopt, root + QStringLiteral("/cache"),
       root + QStringLiteral("/cache/glowmere/tmp")},
      {"a relative runtime folder counts as none", QStringLiteral("run"), root + QStringLiteral("/cache"),
       root + QStringLiteral("/cache/glowmere/tmp")},
      {"neither: the home's cache folder",
       QString(),
       std::nullopt,
       root + QStringLiteral("/home/.cache/glowmere/tmp"),
       {root + QStringLiteral("/home/.cache")}},
      {"a cache folder not made yet",
       std::nullopt,
       root + QStringLiteral("/new/cache"),
       root + QStringLiteral("/new/cache/glowmere/tmp"),
       {root + QStringLiteral("/new"), root + QStringLiteral("/new/cache")}},
  };
  // Only the base folders are made here. `/new` is not, so the last row starts with two missing
  // levels.
  ASSERT_EQ(::mkdir(QFile::encodeName(root + QStringLiteral("/run")).constData(), 0700), 0);
  ASSERT_EQ(::mkdir(QFile::encodeName(root + QStringLiteral("/cache")).constData(), 0700), 0);
  ASSERT_EQ(::mkdir(QFile::encodeName(root + QStringLiteral("/home")).constData(), 0700), 0);
  // Set for every row, so the fallback cannot reach the real home folder.
  const ScopedVariable home("HOME", root + QStringLiteral("/home"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScopedVariable runtime("XDG_RUNTIME_DIR", row.runtime);
    const ScopedVariable cache("XDG_CACHE_HOME", row.cache);
    EXPECT_EQ(userTemporaryFolder(), row.expected);
    EXPECT_EQ(modeOf(row.expected), 0700U);
    for (const QString& level : row.madeLevels) {
      SCOPED_TRACE(level.toStdString());
      EXPECT_EQ(modeOf(level), 0700U);
      EXPECT_EQ(statusOf(level).st_uid, ::geteuid());
    }
    // Found again as it is.
    EXPECT_EQ(userTemporaryFolder(), row.expected);
  }
}

// A folder others can reach, or a link in its place, is refused rather than used.
TEST(UserTemporaryFolder, RefusesAFolderOthersCanReachOrALink) {
  const QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString root = QDir(base.path()).canonicalPath();
  const ScopedVariable runtime("XDG_RUNTIME_DIR", root);
  const QByteArray folder = QFile::encodeName(root + QStringLiteral("/glowmere"));

  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  // The umask can take bits away from mkdir's mode, while chmod sets 0755 exactly.
  ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
  EXPECT_THROW(userTemporaryFolder(), UpdateFileSystemError);

  // rmdir works only on an empty folder, so this also shows that the refused call left nothing
  // inside.
  ASSERT_EQ(::rmdir(folder.constData()), 0);
  const QByteArray elsewhere = QFile::encodeName(root + QStringLiteral("/elsewhere"));
  // The target is owner-only, which leaves the link as the only reason to refuse.
  ASSERT_EQ(::mkdir(elsewhere.constData(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.constData(), folder.constData()), 0);
  EXPECT_THROW(userTemporaryFolder(), UpdateFileSystemError);
}

}  // namespace
}  // namespace glowmere::update::testing
