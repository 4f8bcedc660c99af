/*
 * Wraps POSIX descriptors and file calls so that a descriptor has one owner and a failed open,
 * read, write or flush becomes an UpdateFileSystemError. The raising helper without an error
 * argument reads errno, so it has to run straight after the failed call. Functions that take an
 * open descriptor use the path for the error text alone and work on that descriptor, whatever the
 * path names by then.
 */
#include "update/io/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "update/core/update_error.h"

namespace glowmere::update {

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
    descriptor_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() noexcept {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

void FileDescriptor::close(const QString& path) {
  // Gives up the number before the result is known: if this raises, the destructor must not close
  // it a second time, when another thread may already have been given the same number.
  if (::close(release()) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot close file"), path);
  }
}

void raiseFileSystemError(const QString& action, const QString& path) {
  raiseFileSystemError(action, path, errno);
}

void raiseFileSystemError(const QString& action, const QString& path, int error) {
  throw UpdateFileSystemError::fromErrno(action, error, path);
}

void createDirectories(const QString& path) {
  std::error_code error;
  // A folder that already exists is no error; the error_code overload keeps std::filesystem's own
  // exception from reaching callers.
  std::filesystem::create_directories(std::filesystem::path(systemPath(path).toStdString()), error);
  if (error) {
    raiseFileSystemError(QStringLiteral("Cannot create directory"), path, error.value());
  }
}

FileDescriptor openFile(const QString& path, int flags, unsigned mode) {
  FileDescriptor file(::open(systemPath(path).constData(), flags | O_CLOEXEC, mode));
  if (!file.valid()) {
    raiseFileSystemError(QStringLiteral("Cannot open file"), path);
  }
  return file;
}

void writeNewFileBelow(int directory, const QString& name, const QByteArray& bytes, const QString& path) {
  FileDescriptor file(::openat(directory, systemPath(name).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                               S_IRUSR | S_IWUSR));
  if (!file.valid()) {
    raiseFileSystemError(QStringLiteral("Cannot create file"), path);
  }
  writeAll(file, bytes.constData(), bytes.size(), path);
  if (::fsync(file.get()) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot flush file"), path);
  }
  file.close(path);
}

void writeAll(const FileDescriptor& file, const char* data, qint64 size, const QString& path) {
  while (size > 0) {
    const ssize_t count = ::write(file.get(), data, static_cast<size_t>(size));
    if (count < 0) {
      // A signal came before any byte was written, so data and size still hold and the same call
      // is repeated.
      if (errno == EINTR) {
        continue;
      }
      raiseFileSystemError(QStringLiteral("Cannot write file"), path);
    }
    data += count;
    size -= count;
  }
}

qint64 readAt(const FileDescriptor& file, char* data, qint64 size, qint64 offset, const QString& path) {
  qint64 total = 0;
  while (total < size) {
    const ssize_t count = ::pread(file.get(), data + total, static_cast<size_t>(size - total),
                                  static_cast<off_t>(offset + total));
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      raiseFileSystemError(QStringLiteral("Cannot read file"), path);
    }
    // Zero means the end of the file, which is no error here: the caller gets the shorter count.
    if (count == 0) {
      break;
    }
    total += count;
  }
  return total;
}

QByteArray readToEnd(const FileDescriptor& file, const QString& path) {
  constexpr qint64 kChunkBytes = 64 * 1024;
  QByteArray bytes;
  while (true) {
    const qsizetype at = bytes.size();
    bytes.resize(at + kChunkBytes);
    const qint64 count = readAt(file, bytes.data() + at, kChunkBytes, at, path);
    bytes.truncate(at + count);
    // A short count can only mean the end, since readAt fills the chunk otherwise. A file of
    // 150,000 bytes gives 65,536, 65,536 and 18,928; one of exactly 65,536 needs a second read
    // that returns 0.
    if (count < kChunkBytes) {
      return bytes;
    }
  }
}

ArtifactFileIdentity identityOf(const FileDescriptor& file, const QString& path) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot read file status"), path);
  }
  return ArtifactFileIdentity::of(status);
}

}  // namespace glowmere::update
