/*
 * Exercises locks on work folders, with the test playing the competing sweep. One test gives
 * makeLockedWorkFolder a callback whose first few folders are already locked, then probes the
 * result with takeLiveOwnerLock before and after its release. The other swaps the folder behind an
 * open descriptor and expects the lock to be reported as held.
 */
#include "update/io/live_owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "update/core/update_error.h"
#include "update_error_capture.h"

namespace glowmere::update::testing {
namespace {

using testing_support::updateErrorOf;

// Makes a new open file description on each call. flock belongs to the description, so two opens
// of one folder compete for its lock even inside this single process.
FileDescriptor openFolder(const QString& path) {
  return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A folder that a sweep took between its creation and its lock is given up for a new one; the folder
// returned is locked, so a sweep's attempt to take it finds it held.
TEST(LiveOwnerLockTest, MakesAnotherFolderWhenASweepTookTheNewOne) {
  const QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString parent = QDir(base.path()).canonicalPath();
  struct Row {
    const char* name;
    int takenBySweeps;
    const char* error;
  };
  const Row rows[] = {
      {"none taken", 0, "<no error>"},
      {"the first taken", 1, "<no error>"},
      {"seven taken", 7, "<no error>"},
      {"all eight taken", 8, "FileSystemException: taken, path = '%1/folder-8'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A parent per row, named by its count, lets the numbering start at folder-1 again without
    // mkdir meeting a folder from an earlier row.
    const QString rowParent = parent + QLatin1Char('/') + QString::number(row.takenBySweeps);
    ASSERT_TRUE(QDir().mkpath(rowParent));
    std::vector<FileDescriptor> sweeps;
    int made = 0;
    const auto make = [&] {
      const QString folder = rowParent + QStringLiteral("/folder-") + QString::number(++made);
      EXPECT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
      if (made <= row.takenBySweeps) {
        // Kept in the vector so that the descriptor, and with it the lock, lasts until the row
        // ends.
        sweeps.push_back(openFolder(folder));
        EXPECT_EQ(::flock(sweeps.back().get(), LOCK_EX | LOCK_NB), 0);
      }
      return folder;
    };
    std::optional<LockedWorkFolder> locked;
    EXPECT_EQ(updateErrorOf([&] { locked = makeLockedWorkFolder(make, QStringLiteral("taken")); }),
              QString::fromLatin1(row.error).replace(QStringLiteral("%1"), rowParent));
    if (!locked) {
      continue;
    }
    EXPECT_EQ(locked->path, rowParent + QStringLiteral("/folder-") + QString::number(row.takenBySweeps + 1));
    const FileDescriptor rowFolder = openFolder(rowParent);
    const QByteArray name = QFile::encodeName(QFileInfo(locked->path).fileName());
    const FileDescriptor sweep = openFolder(locked->path);
    EXPECT_EQ(takeLiveOwnerLock(sweep.get(), rowFolder.get(), name), LiveOwnerLockResult::heldElsewhere);
    // Dropping the result lets go of the lock, and the same descriptor that was refused above can
    // now take it.
    locked.reset();
    EXPECT_EQ(takeLiveOwnerLock(sweep.get(), rowFolder.get(), name), LiveOwnerLockResult::taken);
  }
}

// A lock taken on a node that its name no longer names proves nothing about the named node.
TEST(LiveOwnerLockTest, ANodeNoLongerAtItsNameCountsAsHeld) {
  const QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString parent = QDir(base.path()).canonicalPath();
  const QString folder = parent + QStringLiteral("/work");
  ASSERT_TRUE(QDir().mkpath(folder));
  const FileDescriptor opened = openFolder(folder);
  ASSERT_TRUE(QDir().rename(folder, parent + QStringLiteral("/moved")));
  // The open descriptor follows the renamed folder, so the new folder under the old name is a
  // different node.
  ASSERT_TRUE(QDir().mkpath(folder));
  const FileDescriptor parentFolder = openFolder(parent);
  EXPECT_EQ(takeLiveOwnerLock(opened.get(), parentFolder.get(), "work"), LiveOwnerLockResult::heldElsewhere);
  // Now the name leads to nothing at all, which gives the same answer as a different node.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  EXPECT_EQ(takeLiveOwnerLock(opened.get(), parentFolder.get(), "work"), LiveOwnerLockResult::heldElsewhere);
}

}  // namespace
}  // namespace glowmere::update::testing
