/*
 * Opens, inspects and lists folders relative to descriptors that are already open, so that a tree
 * walk does not resolve a whole path again at each step. The text paths passed along serve error
 * messages only, except in openDirectoryNoFollow, which opens by path.
 */
#include "update/io/directory_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace glowmere::update {

namespace {

// O_NOFOLLOW covers only the last component, so links earlier in a path are still followed. The
// functions taking a parent descriptor avoid that when given a single name.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirectoryStreamCloser {
  void operator()(DIR* stream) const noexcept { ::closedir(stream); }
};

}  // namespace

FileDescriptor openDirectoryNoFollow(const QString& path) {
  FileDescriptor directory(::open(systemPath(path).constData(), kDirectoryFlags));
  if (!directory.valid()) {
    raiseFileSystemError(QStringLiteral("Cannot open directory"), path);
  }
  return directory;
}

FileDescriptor openDirectoryBelow(int parent, const QByteArray& name, const QString& path) {
  FileDescriptor directory(::openat(parent, name.constData(), kDirectoryFlags));
  if (!directory.valid()) {
    raiseFileSystemError(QStringLiteral("Cannot open directory"), path);
  }
  return directory;
}

std::optional<struct stat> statBelow(int parent, const QByteArray& name, const QString& path) {
  struct stat status {};
  // The flag makes a link report its own status, so a dangling link counts as present.
  if (::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    raiseFileSystemError(QStringLiteral("Cannot read file status"), path);
  }
  return status;
}

std::vector<QByteArray> listDirectoryNames(int directory, const QString& path) {
  // The stream reads through its own descriptor, which it closes; the caller's stays open.
  const int streamDescriptor = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
  if (streamDescriptor < 0) {
    raiseFileSystemError(QStringLiteral("Cannot list directory"), path);
  }
  // On success the stream owns the descriptor and closedir closes it; on failure it is still ours
  // to close. A duplicate shares its read position with the original, so without the rewind below
  // a second listing could start at the end.
  std::unique_ptr<DIR, DirectoryStreamCloser> stream(::fdopendir(streamDescriptor));
  if (!stream) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(streamDescriptor);
    raiseFileSystemError(QStringLiteral("Cannot list directory"), path, error);
  }
  ::rewinddir(stream.get());
  std::vector<QByteArray> names;
  while (true) {
    // readdir returns null both at the end and on failure. Only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) {
      if (errno != 0) {
        raiseFileSystemError(QStringLiteral("Cannot list directory"), path);
      }
      return names;
    }
    // Passing these on would lead a recursive caller back into the same folder or up to its
    // parent.
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
}

}  // namespace glowmere::update
