/*
 * Reads a file whole into memory under a size bound, making the type and size checks on the open
 * descriptor, so what was checked is also what is read. Conditions a caller may expect come back
 * as an outcome with no bytes, and other failures are raised.
 */
#include "update/io/small_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "update/io/file_descriptor.h"

namespace glowmere::update {

SmallStateFileContent readSmallStateFile(const QString& path, std::int64_t maxBytes) {
  const FileDescriptor file(
      ::open(systemPath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ENOENT) {
      return {SmallStateFileOutcome::missing, {}};
    }
    // ELOOP: a link; ENXIO: a socket or a device without a reader.
    if (errno == ELOOP || errno == ENXIO) {
      return {SmallStateFileOutcome::notARegularFile, {}};
    }
    raiseFileSystemError(QStringLiteral("Cannot open file"), path);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot read file status"), path);
  }
  if (!S_ISREG(status.st_mode)) {
    return {SmallStateFileOutcome::notARegularFile, {}};
  }
  if (status.st_size > maxBytes) {
    return {SmallStateFileOutcome::tooLarge, {}};
  }
  // Read to one byte past the bound, which tells a file that grew after fstat.
  QByteArray bytes;
  // `room` stays at least 1, since a pass that exceeds `maxBytes` returns. With `maxBytes` 100000
  // the passes ask for 65536 and then 34465 bytes: a file of 100000 fills 34464 of the second and
  // is returned, one of 100001 fills it and is too large.
  while (true) {
    const qint64 at = bytes.size();
    const qint64 room = std::min<qint64>(64 * 1024, maxBytes + 1 - at);
    bytes.resize(static_cast<qsizetype>(at + room));
    const qint64 count = readAt(file, bytes.data() + at, room, at, path);
    bytes.truncate(static_cast<qsizetype>(at + count));
    if (bytes.size() > maxBytes) {
      return {SmallStateFileOutcome::tooLarge, {}};
    }
    if (count < room) {
      return {SmallStateFileOutcome::read, std::move(bytes)};
    }
  }
}

}  // namespace glowmere::update
