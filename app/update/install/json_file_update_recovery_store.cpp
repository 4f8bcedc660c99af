#include "update/install/json_file_update_recovery_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "update/core/json_reader.h"
#include "update/core/update_error.h"
#include "update/io/directory_handles.h"
#include "update/io/file_descriptor.h"
#include "update/io/small_state_file.h"

namespace glowmere::update {

namespace {

// A marker is a few hundred bytes and a diagnostics text; anything larger is not one of ours.
constexpr std::int64_t kRecoveryMarkerMaxBytes = 1024 * 1024;
const QString kRecoveryMarkerNotARegularFile = QStringLiteral("Recovery marker is not a regular file.");
const QString kRecoveryMarkerTooLarge = QStringLiteral("Recovery marker is too large.");
const QString kRecoveryMarkerFolderNotTheUsersOwn =
    QStringLiteral("Recovery marker folder is not the user's own.");

// "<process id>-<microseconds since the epoch>": names beside the marker that no other write takes.
QString recoveryMarkerSiblingSuffix() {
  const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return QStringLiteral("%1-%2").arg(::getpid()).arg(static_cast<qlonglong>(microseconds.count()));
}

// The marker's folder with its missing ancestors; the folder itself is made owner-only.
FileDescriptor openMarkerFolder(const QString& folder) {
  createDirectories(QFileInfo(folder).absolutePath());
  if (::mkdir(systemPath(folder).constData(), 0700) != 0 && errno != EEXIST) {
    raiseFileSystemError(QStringLiteral("Cannot create directory"), folder);
  }
  return openFile(folder, O_RDONLY | O_DIRECTORY);
}

void syncFolder(const FileDescriptor& folder, const QString& path) {
  if (::fsync(folder.get()) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot flush directory"), path);
  }
}

}  // namespace

JsonFileUpdateRecoveryStore::JsonFileUpdateRecoveryStore() : JsonFileUpdateRecoveryStore(defaultPath()) {}

JsonFileUpdateRecoveryStore::JsonFileUpdateRecoveryStore(QString path, WritePointHook writePointHook)
    : path_(std::move(path)), writePointHook_(std::move(writePointHook)) {}

QString JsonFileUpdateRecoveryStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/verna_lift/pending-install-stable.json");
}

std::optional<UpdateInstallRecoveryMarker> JsonFileUpdateRecoveryStore::readPendingInstall(
    const QString& channel) {
  const SmallStateFileContent file = readSmallStateFile(path_, kRecoveryMarkerMaxBytes);
  switch (file.outcome) {
    case SmallStateFileOutcome::missing:
      return std::nullopt;
    case SmallStateFileOutcome::notARegularFile:
      throw UpdateFormatError(kRecoveryMarkerNotARegularFile);
    case SmallStateFileOutcome::tooLarge:
      throw UpdateFormatError(kRecoveryMarkerTooLarge);
    case SmallStateFileOutcome::read:
      break;
  }
  // Text that is not JSON, or JSON that is not an object, is no marker.
  std::optional<JsonValue> json;
  try {
    json = readJson(file.bytes);
  } catch (const UpdateFormatError&) {
    return std::nullopt;
  }
  if (json->type() != JsonValue::Type::Object) {
    return std::nullopt;
  }
  UpdateInstallRecoveryMarker marker = UpdateInstallRecoveryMarker::fromFileBytes(file.bytes);
  if (marker.channel != channel) {
    return std::nullopt;
  }
  return marker;
}

void JsonFileUpdateRecoveryStore::writePendingInstall(const UpdateInstallRecoveryMarker& marker) {
  const QFileInfo target(path_);
  const QString folderPath = target.absolutePath();
  const FileDescriptor folder = openMarkerFolder(folderPath);
  const QString pendingName = target.fileName() + QStringLiteral(".pending-") + recoveryMarkerSiblingSuffix();
  const QString pendingPath = folderPath + QLatin1Char('/') + pendingName;
  try {
    writeNewFileBelow(folder.get(), pendingName, marker.toFileBytes(), pendingPath);
  } catch (const UpdateFileSystemError&) {
    ::unlinkat(folder.get(), systemPath(pendingName).constData(), 0);
    throw;
  }
  if (writePointHook_) {
    writePointHook_("written");
  }
  if (::renameat(folder.get(), systemPath(pendingName).constData(), folder.get(),
                 systemPath(target.fileName()).constData()) != 0) {
    const int error = errno;
    ::unlinkat(folder.get(), systemPath(pendingName).constData(), 0);
    raiseFileSystemError(QStringLiteral("Cannot replace file"), path_, error);
  }
  if (writePointHook_) {
    writePointHook_("renamed");
  }
  syncFolder(folder, folderPath);
}

void JsonFileUpdateRecoveryStore::clearPendingInstall() {
  if (::unlink(systemPath(path_).constData()) != 0) {
    if (errno == ENOENT) {
      return;
    }
    raiseFileSystemError(QStringLiteral("Cannot delete file"), path_);
  }
  const QString folderPath = QFileInfo(path_).absolutePath();
  syncFolder(openFile(folderPath, O_RDONLY | O_DIRECTORY), folderPath);
}

std::optional<QString> JsonFileUpdateRecoveryStore::setAsidePendingInstall() {
  const QFileInfo target(path_);
  const QString folderPath = target.absolutePath();
  const FileDescriptor folder = openDirectoryNoFollow(folderPath);
  // In a folder that others can write to, the node may be theirs, or swapped between look and move:
  // only the user's own folder is touched.
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot read file status"), folderPath);
  }
  if (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    throw UpdateFileSystemError(kRecoveryMarkerFolderNotTheUsersOwn, folderPath);
  }
  const QString asideName = target.fileName() + QStringLiteral(".refused-") + recoveryMarkerSiblingSuffix();
  // A rename moves the entry itself: a link stays a link, a FIFO is never opened.
  if (::renameat2(folder.get(), systemPath(target.fileName()).constData(), folder.get(),
                  systemPath(asideName).constData(), RENAME_NOREPLACE) != 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    raiseFileSystemError(QStringLiteral("Cannot rename file"), path_);
  }
  syncFolder(folder, folderPath);
  return folderPath + QLatin1Char('/') + asideName;
}

}  // namespace glowmere::update
