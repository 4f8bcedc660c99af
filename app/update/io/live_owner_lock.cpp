/*
 * Takes flock(2) locks without waiting and builds locked work folders on them. A new folder is
 * made, opened through its parent's descriptor, locked and then compared with its name; if another
 * process got in between, the loop starts again with a new folder. The temporary-folder helper
 * supplies mkdtemp(3) as the maker.
 */
#include "update/io/live_owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>

#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

constexpr int kNewFolderAttempts = 8;

}  // namespace

LiveOwnerLockResult takeLiveOwnerLock(int node, int parent, const QByteArray& name) {
  while (::flock(node, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return LiveOwnerLockResult::heldElsewhere;
    }
    if (errno != EINTR) {
      return LiveOwnerLockResult::cannotTell;
    }
  }
  // The node may have been removed, or replaced under its name, between its open and its lock.
  struct stat locked {};
  struct stat named {};
  // Device and inode together identify a node. A lock on a removed folder would still succeed on
  // the open descriptor but protect nothing under that name, so a mismatch or a missing name
  // counts as held elsewhere.
  if (::fstat(node, &locked) != 0 || ::fstatat(parent, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
    return LiveOwnerLockResult::heldElsewhere;
  }
  return LiveOwnerLockResult::taken;
}

LockedWorkFolder makeLockedWorkFolder(const std::function<QString()>& make, const QString& takenMessage) {
  QString path;
  for (int attempt = 0; attempt < kNewFolderAttempts; ++attempt) {
    path = make();
    const QFileInfo folder(path);
    const FileDescriptor parent(
        ::open(systemPath(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) {
      raiseFileSystemError(QStringLiteral("Cannot open directory"), folder.path());
    }
    const QByteArray name = QFile::encodeName(folder.fileName());
    FileDescriptor lock(
        ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.valid()) {
      // The folder vanished between make and open, so this attempt is used up and another folder
      // is made.
      if (errno == ENOENT) {
        continue;
      }
      raiseFileSystemError(QStringLiteral("Cannot open directory"), path);
    }
    // A file system without flock(2) gives cannotTell, which is accepted: the folder is then
    // returned unlocked.
    if (takeLiveOwnerLock(lock.get(), parent.get(), name) != LiveOwnerLockResult::heldElsewhere) {
      return {path, std::move(lock)};
    }
  }
  throw UpdateFileSystemError(takenMessage, path);
}

LockedWorkFolder makeLockedTemporaryFolder(const QString& parent, const QString& prefix) {
  const QString cannotCreate = QStringLiteral("Cannot create directory");
  return makeLockedWorkFolder(
      [&] {
        QByteArray pattern = QFile::encodeName(parent + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
        // mkdtemp replaces the six X in place, so pattern holds the final name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
          raiseFileSystemError(cannotCreate, QFile::decodeName(pattern));
        }
        return QDir::cleanPath(QFile::decodeName(pattern));
      },
      cannotCreate);
}

}  // namespace glowmere::update
