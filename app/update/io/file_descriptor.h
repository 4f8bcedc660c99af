#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "update/core/artifact_file_digest.h"

namespace glowmere::update {

// An open file descriptor, closed when this goes unless it was closed before.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const noexcept { return descriptor_; }
  bool valid() const noexcept { return descriptor_ >= 0; }
  int release() noexcept;
  // Closes it now; raises the file-system error of a failed close (a failed write can show only here).
  void close(const QString& path);

 private:
  int descriptor_ = -1;
};

// The file-system error "<action> (<the system's reason>)" for `path`, from errno.
[[noreturn]] void raiseFileSystemError(const QString& action, const QString& path);
[[noreturn]] void raiseFileSystemError(const QString& action, const QString& path, int error);

// Creates a folder with its missing ancestors.
void createDirectories(const QString& path);
// open(2) of `path` with the flags and mode; raises "Cannot open file" when it fails.
FileDescriptor openFile(const QString& path, int flags, unsigned mode = 0);
// Creates the file `name` inside the open folder `directory` exclusively (O_CREAT|O_EXCL|O_NOFOLLOW,
// mode 0600), writes `bytes` and flushes them to disk before closing it. `path` names it in errors.
void writeNewFileBelow(int directory, const QString& name, const QByteArray& bytes, const QString& path);
// Writes every byte at the file's current position, retrying short writes.
void writeAll(const FileDescriptor& file, const char* data, qint64 size, const QString& path);
// Reads exactly `size` bytes at `offset` unless the file ends first; returns the count read.
qint64 readAt(const FileDescriptor& file, char* data, qint64 size, qint64 offset, const QString& path);

// Every byte from offset 0 to the end of the file.
QByteArray readToEnd(const FileDescriptor& file, const QString& path);

// The identity of an open file (device, inode, size, modification time).
ArtifactFileIdentity identityOf(const FileDescriptor& file, const QString& path);

// The bytes of a path as the system takes them.
inline QByteArray systemPath(const QString& path) {
  return QFile::encodeName(path);
}

}  // namespace glowmere::update
