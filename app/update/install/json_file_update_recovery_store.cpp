#include "update/install/json_file_update_recovery_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>

#include "update/core/canonical_json_writer.h"
#include "update/core/json_reader.h"
#include "update/core/update_error.h"
#include "update/io/directory_handles.h"
#include "update/io/file_descriptor.h"
#include "update/io/live_owner_lock.h"
#include "update/io/small_state_file.h"
#include "update/io/unsealed_leftover_cleanup.h"

namespace glowmere::update {

namespace {

// A marker is a few hundred bytes and a diagnostics text; anything larger is not one of ours.
constexpr std::int64_t kRecoveryMarkerMaxBytes = 1024 * 1024;
const QString kRecoveryMarkerNotARegularFile = QStringLiteral("Recovery marker is not a regular file.");
const QString kRecoveryMarkerTooLarge = QStringLiteral("Recovery marker is too large.");
const QString kRecoveryMarkerFolderNotTheUsersOwn =
    QStringLiteral("Recovery marker folder is not the user's own.");
const QString kRecoveryMarkerFolderNotAFolder = QStringLiteral("Recovery marker folder is not a directory.");
const QString kAdministratorNoteNotARegularFile = QStringLiteral("Administrator note is not a regular file.");
const QString kAdministratorNoteTooLarge = QStringLiteral("Administrator note is too large.");
const QString kAdministratorNoteName = QStringLiteral("left-for-administrator.json");
const QString kPendingInfix = QStringLiteral(".pending-");
// A new pending file that a removal of abandoned writes takes before it is locked is made anew, at
// most this often.
constexpr int kPendingFileAttempts = 8;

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

// Something is at the folder's place, and it is no folder (nor a link to one). A link that leads to
// nothing (dangling, looping) is a node of the wrong kind too, not a missing folder.
bool isNoFolder(const QString& folder) {
  const QByteArray path = systemPath(folder);
  struct stat status {};
  if (::lstat(path.constData(), &status) != 0) {
    return false;
  }
  if (!S_ISLNK(status.st_mode)) {
    return !S_ISDIR(status.st_mode);
  }
  return ::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode);
}

// The JSON object that `bytes` hold; none for text that is not JSON or JSON that is not an object.
std::optional<JsonValue> jsonObjectOf(const QByteArray& bytes) {
  std::optional<JsonValue> json;
  try {
    json = readJson(bytes);
  } catch (const UpdateFormatError&) {
    return std::nullopt;
  }
  if (json->type() != JsonValue::Type::Object) {
    return std::nullopt;
  }
  return json;
}

// A new pending file in `folder`, locked as a write in progress.
std::pair<FileDescriptor, QString> createLockedPendingFile(const FileDescriptor& folder,
                                                           const QString& folderPath,
                                                           const QString& markerName) {
  QString path;
  for (int attempt = 0; attempt < kPendingFileAttempts; ++attempt) {
    const QString name = markerName + kPendingInfix + recoveryMarkerSiblingSuffix();
    path = folderPath + QLatin1Char('/') + name;
    FileDescriptor file(::openat(folder.get(), systemPath(name).constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                 S_IRUSR | S_IWUSR));
    if (!file.valid()) {
      raiseFileSystemError(QStringLiteral("Cannot create file"), path);
    }
    if (takeLiveOwnerLock(file.get(), folder.get(), systemPath(name)) != LiveOwnerLockResult::heldElsewhere) {
      return {std::move(file), name};
    }
  }
  raiseFileSystemError(QStringLiteral("Cannot create file"), path, EBUSY);
}

// Moves the node `name` of `folderPath` aside under "<name>.refused-<pid>-<microseconds>", as it is.
std::optional<QString> setAsideNode(const QString& folderPath, const QString& name) {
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
  const QString asideName = name + QStringLiteral(".refused-") + recoveryMarkerSiblingSuffix();
  // A rename moves the entry itself: a link stays a link, a FIFO is never opened.
  if (::renameat2(folder.get(), systemPath(name).constData(), folder.get(), systemPath(asideName).constData(),
                  RENAME_NOREPLACE) != 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    raiseFileSystemError(QStringLiteral("Cannot rename file"), folderPath + QLatin1Char('/') + name);
  }
  syncFolder(folder, folderPath);
  return folderPath + QLatin1Char('/') + asideName;
}

// Moves the node `name` of `folderPath` aside as setAsideNode does when it is no regular file (a
// folder, a FIFO, a link of any kind); gives its new path, or none when nothing was moved.
std::optional<QString> setAsideUnlessRegularFile(const QString& folderPath, const QString& name) {
  const QString path = folderPath + QLatin1Char('/') + name;
  struct stat status {};
  if (::lstat(systemPath(path).constData(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::nullopt;
    }
    raiseFileSystemError(QStringLiteral("Cannot read file status"), path);
  }
  if (S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return setAsideNode(folderPath, name);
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
  const std::optional<QByteArray> bytes =
      readBoundedFile(path_, kRecoveryMarkerNotARegularFile, kRecoveryMarkerTooLarge);
  // Text that is not JSON, or JSON that is not an object, is no marker.
  if (!bytes || !jsonObjectOf(*bytes)) {
    return std::nullopt;
  }
  UpdateInstallRecoveryMarker marker = UpdateInstallRecoveryMarker::fromFileBytes(*bytes);
  if (marker.channel != channel) {
    return std::nullopt;
  }
  return marker;
}

void JsonFileUpdateRecoveryStore::writePendingInstall(const UpdateInstallRecoveryMarker& marker) {
  replaceFile(QFileInfo(path_).fileName(), marker.toFileBytes());
}

void JsonFileUpdateRecoveryStore::replaceFile(const QString& fileName, const QByteArray& bytes) {
  const QString folderPath = QFileInfo(path_).absolutePath();
  const QString targetPath = folderPath + QLatin1Char('/') + fileName;
  const FileDescriptor folder = openMarkerFolder(folderPath);
  // Locked until the write ends, renamed or not: no removal of abandoned writes takes it meanwhile.
  const auto [pending, pendingName] = createLockedPendingFile(folder, folderPath, fileName);
  const QString pendingPath = folderPath + QLatin1Char('/') + pendingName;
  try {
    writeAll(pending, bytes.constData(), bytes.size(), pendingPath);
    if (::fsync(pending.get()) != 0) {
      raiseFileSystemError(QStringLiteral("Cannot flush file"), pendingPath);
    }
  } catch (const UpdateFileSystemError&) {
    ::unlinkat(folder.get(), systemPath(pendingName).constData(), 0);
    throw;
  }
  if (writePointHook_) {
    writePointHook_("written");
  }
  if (::renameat(folder.get(), systemPath(pendingName).constData(), folder.get(),
                 systemPath(fileName).constData()) != 0) {
    const int error = errno;
    ::unlinkat(folder.get(), systemPath(pendingName).constData(), 0);
    raiseFileSystemError(QStringLiteral("Cannot replace file"), targetPath, error);
  }
  if (writePointHook_) {
    writePointHook_("renamed");
  }
  syncFolder(folder, folderPath);
}

void JsonFileUpdateRecoveryStore::clearPendingInstall() {
  removeFile(path_);
}

void JsonFileUpdateRecoveryStore::removeFile(const QString& path) {
  if (::unlink(systemPath(path).constData()) != 0) {
    if (errno == ENOENT) {
      return;
    }
    raiseFileSystemError(QStringLiteral("Cannot delete file"), path);
  }
  const QString folderPath = QFileInfo(path).absolutePath();
  syncFolder(openFile(folderPath, O_RDONLY | O_DIRECTORY), folderPath);
}

std::optional<QByteArray> JsonFileUpdateRecoveryStore::readBoundedFile(const QString& path,
                                                                       const QString& notRegular,
                                                                       const QString& tooLarge) const {
  if (isNoFolder(QFileInfo(path).absolutePath())) {
    throw UpdateFormatError(kRecoveryMarkerFolderNotAFolder);
  }
  const SmallStateFileContent file = readSmallStateFile(path, kRecoveryMarkerMaxBytes);
  switch (file.outcome) {
    case SmallStateFileOutcome::missing:
      return std::nullopt;
    case SmallStateFileOutcome::notARegularFile:
      throw UpdateFormatError(notRegular);
    case SmallStateFileOutcome::tooLarge:
      throw UpdateFormatError(tooLarge);
    case SmallStateFileOutcome::read:
      break;
  }
  return file.bytes;
}

QString JsonFileUpdateRecoveryStore::administratorNotePath() const {
  return QFileInfo(path_).absolutePath() + QLatin1Char('/') + kAdministratorNoteName;
}

std::optional<QString> JsonFileUpdateRecoveryStore::readAdministratorNote() {
  // What is no file in the note's place fails this read once: the next finds the place free.
  if (setAsideUnlessRegularFile(QFileInfo(path_).absolutePath(), kAdministratorNoteName)) {
    throw UpdateFormatError(kAdministratorNoteNotARegularFile);
  }
  const std::optional<QByteArray> bytes =
      readBoundedFile(administratorNotePath(), kAdministratorNoteNotARegularFile, kAdministratorNoteTooLarge);
  const std::optional<JsonValue> json = bytes ? jsonObjectOf(*bytes) : std::nullopt;
  if (!json) {
    return std::nullopt;
  }
  const auto id = json->toObject().find(QStringLiteral("transactionId"));
  if (id == json->toObject().end() || id->second.type() != JsonValue::Type::String ||
      id->second.toString().isEmpty()) {
    return std::nullopt;
  }
  return id->second.toString();
}

void JsonFileUpdateRecoveryStore::writeAdministratorNote(const QString& transactionId) {
  // The rename would fail on a folder and drop a link or a FIFO: they are kept aside instead.
  setAsideUnlessRegularFile(QFileInfo(path_).absolutePath(), kAdministratorNoteName);
  replaceFile(kAdministratorNoteName,
              writeCanonicalJson(
                  JsonValue::object({{QStringLiteral("transactionId"), JsonValue::string(transactionId)}})) +
                  '\n');
}

void JsonFileUpdateRecoveryStore::clearAdministratorNote() {
  removeFile(administratorNotePath());
}

std::optional<QString> JsonFileUpdateRecoveryStore::setAsidePendingInstall() {
  const QFileInfo target(path_);
  const QString folderPath = target.absolutePath();
  if (isNoFolder(folderPath)) {
    const QFileInfo folder(folderPath);
    return setAsideNode(folder.absolutePath(), folder.fileName());
  }
  return setAsideNode(folderPath, target.fileName());
}

std::vector<QString> JsonFileUpdateRecoveryStore::removeAbandonedWrites() {
  const QFileInfo target(path_);
  const QString folderPath = target.absolutePath();
  const FileDescriptor folder(::open(systemPath(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return {};
    }
    raiseFileSystemError(QStringLiteral("Cannot open directory"), folderPath);
  }
  const QString prefixes[] = {target.fileName() + kPendingInfix, kAdministratorNoteName + kPendingInfix};
  const auto now = std::chrono::system_clock::now();
  std::vector<QString> kept;
  for (const QByteArray& name : listDirectoryNames(folder.get(), folderPath)) {
    const QString text = QFile::decodeName(name);
    if (std::none_of(std::begin(prefixes), std::end(prefixes),
                     [&](const QString& prefix) { return text.startsWith(prefix); })) {
      continue;
    }
    const QString path = folderPath + QLatin1Char('/') + text;
    struct stat status {};
    if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
      continue;
    }
    const FileDescriptor file(
        ::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
      kept.push_back(path);
      continue;
    }
    const LiveOwnerLockResult owner = takeLiveOwnerLock(file.get(), folder.get(), name);
    // Where no lock can be seen, only a file older than any write could be is abandoned.
    const bool abandoned =
        owner == LiveOwnerLockResult::taken ||
        (owner == LiveOwnerLockResult::cannotTell &&
         std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec) < now - kUnsealedLeftoverAge);
    if (abandoned && ::unlinkat(folder.get(), name.constData(), 0) != 0 && errno != ENOENT) {
      kept.push_back(path);
    }
  }
  return kept;
}

}  // namespace glowmere::update
