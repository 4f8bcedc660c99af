#include "update/io/user_temporary_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

#include "update/core/update_error.h"
#include "update/io/file_descriptor.h"

namespace glowmere::update {

namespace {

const QString kNotTheUsersOwn = QStringLiteral("Temporary folder is not the user's own.");

QString absolutePathVariable(const char* name) {
  const QString value = qEnvironmentVariable(name);
  return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

// Creates each missing folder of `names` below `base`, one below the other, with mode 0700. Folders
// already there are kept as they are: only the last one is checked, by the caller.
void createOwnerOnlyFolders(const QString& base, const QStringList& names) {
  QString path = base;
  for (const QString& name : names) {
    path += QLatin1Char('/') + name;
    if (::mkdir(systemPath(path).constData(), S_IRWXU) != 0 && errno != EEXIST) {
      raiseFileSystemError(QStringLiteral("Cannot create directory"), path);
    }
  }
}

// Creates the missing folders of `path` from its first missing level down, each with mode 0700.
void createMissingOwnerOnlyFolders(const QString& path) {
  QString existing = path;
  QStringList missing;
  struct stat status {};
  while (existing != QLatin1String("/") && ::stat(systemPath(existing).constData(), &status) != 0 &&
         errno == ENOENT) {
    const QFileInfo level(existing);
    missing.prepend(level.fileName());
    existing = level.path();
  }
  createOwnerOnlyFolders(existing == QLatin1String("/") ? QString() : existing, missing);
}

}  // namespace

QString userTemporaryFolder() {
  QString base = absolutePathVariable("XDG_RUNTIME_DIR");
  QStringList names{QStringLiteral("glowmere")};
  if (base.isEmpty()) {
    base = absolutePathVariable("XDG_CACHE_HOME");
    if (base.isEmpty()) {
      base = QDir::homePath() + QStringLiteral("/.cache");
      createOwnerOnlyFolders(QDir::homePath(), {QStringLiteral(".cache")});
    } else {
      createMissingOwnerOnlyFolders(base);
    }
    names.append(QStringLiteral("tmp"));
  }
  createOwnerOnlyFolders(base, names);
  const QString folder = base + QLatin1Char('/') + names.join(QLatin1Char('/'));
  struct stat status {};
  if (::lstat(systemPath(folder).constData(), &status) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot read file status"), folder);
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
      (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw UpdateFileSystemError(kNotTheUsersOwn, folder);
  }
  return folder;
}

}  // namespace glowmere::update
