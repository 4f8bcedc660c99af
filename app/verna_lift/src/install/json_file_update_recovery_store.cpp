/*
 * Keeps the pending-install marker in one file and replaces it so that a crash leaves the old
 * marker or the new one, not a torn one. A write goes to a fresh file beside the target, is
 * flushed, renamed over the target, and then the folder is flushed to make the rename durable.
 * Reading returns a marker just for the asked channel, and clearing a marker that is not there
 * succeeds. System call failures are thrown as UpdateFileSystemError with the errno and the path.
 */
#include "src/install/json_file_update_recovery_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <utility>

#include "src/core/update_error.h"

namespace glowmere::update {

namespace {

// Closes the descriptor when it goes.
class OpenFile {
 public:
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenFile() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return descriptor_; }
  // Closes now, reporting the error of the close.
  int close() {
    const int result = ::close(descriptor_);
    // Forgetting the descriptor keeps the destructor from closing the same number twice, when it
    // may already belong to another open file.
    descriptor_ = -1;
    return result;
  }

 private:
  int descriptor_;
};

QByteArray encoded(const QString& path) {
  return QFile::encodeName(path);
}

[[noreturn]] void raiseErrno(const QString& what, const QString& path) {
  // errno is read here, so a caller must come straight from the failed call, with no other system
  // call between.
  throw UpdateFileSystemError::fromErrno(what, errno, path);
}

void ensureFolder(const QString& folder) {
  const QString parent = QFileInfo(folder).absolutePath();
  if (!QDir().mkpath(parent)) {
    throw UpdateFileSystemError(QStringLiteral("Could not create the folder"), parent);
  }
  // Just the last folder gets mode 0700: for /a/b/c, mkpath makes /a/b with default permissions
  // and this makes c. A folder that already exists keeps its mode.
  if (::mkdir(encoded(folder).constData(), 0700) != 0 && errno != EEXIST) {
    raiseErrno(QStringLiteral("Could not create the folder"), folder);
  }
}

void writeAll(int descriptor, const QByteArray& bytes, const QString& path) {
  qsizetype written = 0;
  while (written < bytes.size()) {
    // A write may take fewer bytes than offered: of 100 bytes with 60 taken, the next round offers
    // the 40 from offset 60.
    const ssize_t result =
        ::write(descriptor, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (result < 0) {
      if (errno == EINTR) {
        continue;
      }
      raiseErrno(QStringLiteral("Could not write the recovery marker"), path);
    }
    written += result;
  }
}

void syncFolder(const QString& folder) {
  // A rename or unlink changes the folder, not the file, so the folder itself has to be flushed
  // for the change to survive a power loss.
  OpenFile directory(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0 || ::fsync(directory.get()) != 0) {
    raiseErrno(QStringLiteral("Could not flush the folder"), folder);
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
  // O_NOFOLLOW makes the open fail when the marker's own name is a symbolic link, and that is
  // raised as an error rather than taken as no marker.
  OpenFile file(::open(encoded(path_).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    raiseErrno(QStringLiteral("Could not read the recovery marker"), path_);
  }
  QByteArray bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      raiseErrno(QStringLiteral("Could not read the recovery marker"), path_);
    }
    if (count == 0) {
      break;
    }
    bytes.append(buffer, count);
  }
  UpdateInstallRecoveryMarker marker = UpdateInstallRecoveryMarker::fromFileBytes(bytes);
  // A marker of another channel is reported as none and its file is left untouched.
  if (marker.channel != channel) {
    return std::nullopt;
  }
  return marker;
}

void JsonFileUpdateRecoveryStore::writePendingInstall(const UpdateInstallRecoveryMarker& marker) {
  const QString folder = QFileInfo(path_).absolutePath();
  ensureFolder(folder);
  const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // The process id and the time in microseconds make the name distinct, and O_EXCL below fails
  // rather than reuse an existing file. It sits in the target's folder because rename works only
  // within one file system.
  const QString pending =
      path_ +
      QStringLiteral(".pending-%1-%2").arg(::getpid()).arg(static_cast<qlonglong>(microseconds.count()));
  OpenFile file(
      ::open(encoded(pending).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) {
    raiseErrno(QStringLiteral("Could not create the recovery marker"), pending);
  }
  try {
    writeAll(file.get(), marker.toFileBytes(), pending);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // empty or partial file. The close is checked too, since it can report a late write error.
    if (::fsync(file.get()) != 0 || file.close() != 0) {
      raiseErrno(QStringLiteral("Could not flush the recovery marker"), pending);
    }
    if (writePointHook_) {
      writePointHook_("written");
    }
    if (::rename(encoded(pending).constData(), encoded(path_).constData()) != 0) {
      raiseErrno(QStringLiteral("Could not put the recovery marker in place"), path_);
    }
  } catch (...) {
    ::unlink(encoded(pending).constData());
    // The unlink removes the unfinished file, and the first error goes on to the caller.
    throw;
  }
  if (writePointHook_) {
    writePointHook_("renamed");
  }
  // An error from here is still thrown, although the new marker already stands at path_.
  syncFolder(folder);
}

void JsonFileUpdateRecoveryStore::clearPendingInstall() {
  if (::unlink(encoded(path_).constData()) != 0) {
    if (errno == ENOENT) {
      return;
    }
    raiseErrno(QStringLiteral("Could not delete the recovery marker"), path_);
  }
  syncFolder(QFileInfo(path_).absolutePath());
}

}  // namespace glowmere::update
