/*
 * Deletes a folder tree depth first with an explicit stack of open folders in place of recursion.
 * Each pass of the loop handles the top level: it removes one entry, descends into a subfolder,
 * or, when no names are left, closes the folder and removes it from its parent. For a folder
 * holding a file f and an empty folder b, listed in that order, f is unlinked, b is opened, closed
 * and removed, and then the folder itself goes.
 */
#include "update/io/directory_tree_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

#include "update/io/directory_handles.h"
#include "update/io/file_descriptor.h"

namespace glowmere::update {

namespace {

const QString kCannotDeleteDirectory = QStringLiteral("Cannot delete directory");
const QString kCannotDeleteFile = QStringLiteral("Cannot delete file");

// One open folder of the walk and the names in it still to remove.
struct Level {
  // Owned here, so popping the level closes it.
  FileDescriptor directory;
  std::vector<QByteArray> names;
  // Index of the first name not yet handled; equal to names.size() once the folder has been worked
  // through.
  std::size_t next = 0;
  QByteArray nameInParent;
  QString path;
};

Level openLevel(int parent, QByteArray name, QString path) {
  FileDescriptor directory = openDirectoryBelow(parent, name, path);
  std::vector<QByteArray> names = listDirectoryNames(directory.get(), path);
  // The name and path are moved only here, after the open and the listing have used them.
  return {std::move(directory), std::move(names), 0, std::move(name), std::move(path)};
}

void unlinkBelow(int parent, const QByteArray& name, int flags, const QString& action, const QString& path) {
  // An entry that vanished in the meantime already has the wanted result, so ENOENT is no failure.
  if (::unlinkat(parent, name.constData(), flags) != 0 && errno != ENOENT) {
    raiseFileSystemError(action, path);
  }
}

}  // namespace

void removeDirectoryTreeAt(int parent, const QByteArray& name, const QString& path) {
  // Without this check a missing folder would fail in openLevel. A root that is a link or a plain
  // file does get there and is refused.
  const std::optional<struct stat> root = statBelow(parent, name, path);
  if (!root) {
    return;
  }
  std::vector<Level> levels;
  levels.push_back(openLevel(parent, name, path));
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.names.size()) {
      // Both are moved out first because pop_back destroys the level they live in.
      const QByteArray emptied = std::move(level.nameInParent);
      const QString emptiedPath = std::move(level.path);
      levels.pop_back();
      // After the pop the top level is the emptied folder's parent; for the root that is the
      // caller's descriptor.
      unlinkBelow(levels.empty() ? parent : levels.back().directory.get(), emptied, AT_REMOVEDIR,
                  kCannotDeleteDirectory, emptiedPath);
      continue;
    }
    const QByteArray child = level.names[level.next++];
    const QString childPath = level.path + QLatin1Char('/') + QFile::decodeName(child);
    const std::optional<struct stat> status = statBelow(level.directory.get(), child, childPath);
    if (!status) {
      continue;
    }
    // The status is that of the entry itself, so a link to a folder takes the unlink branch.
    if (S_ISDIR(status->st_mode)) {
      const int directory = level.directory.get();
      // Growing the vector may move the levels, so `level` must not be used after this push.
      levels.push_back(openLevel(directory, child, childPath));
    } else {
      unlinkBelow(level.directory.get(), child, 0, kCannotDeleteFile, childPath);
    }
  }
}

void removeDirectoryTree(const QString& path) {
  // Cleaning drops a trailing slash; "/a/b/" would otherwise give an empty file name instead of
  // "b".
  const QFileInfo folder(QDir::cleanPath(path));
  const QString parentPath = folder.path();
  FileDescriptor parent(::open(systemPath(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) {
    // Without the parent there is no folder to remove either.
    if (errno == ENOENT) {
      return;
    }
    raiseFileSystemError(QStringLiteral("Cannot open directory"), parentPath);
  }
  removeDirectoryTreeAt(parent.get(), QFile::encodeName(folder.fileName()), path);
}

}  // namespace glowmere::update
