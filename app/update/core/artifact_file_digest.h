#pragma once

#include <sys/stat.h>
#include <QString>
#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

namespace glowmere::update {

// What identifies one version of a file's content without reading it: device, inode, size and
// modification time.
struct ArtifactFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;

  static ArtifactFileIdentity of(const struct stat& status);
  friend bool operator==(const ArtifactFileIdentity&, const ArtifactFileIdentity&) = default;
};

// The identity of the file at `path` now, or none when it cannot be read.
std::optional<ArtifactFileIdentity> readArtifactFileIdentity(const QString& path);

// A SHA-256 computed while the artifact was downloaded, with the identity the file had then. It
// stands for the file only while that identity is unchanged.
struct KnownArtifactDigest {
  QString sha256;
  ArtifactFileIdentity identity;
};

// Size of each read while hashing a file.
inline constexpr std::int64_t kArtifactReadChunkBytes = 1024 * 1024;

// The SHA-256 (64 lower-case hexadecimal digits) of everything readable from the open descriptor
// `fd` from offset 0, read in 1 MiB pieces on a worker thread of the global thread pool; the
// awaiting coroutine resumes on its own thread, which never reads the bytes. The worker reads
// through its own duplicate of `fd`, so the caller may close `fd` whenever it likes. A read error
// fails with a file error naming `path`.
QCoro::Task<QString> digestFileOnWorker(int fd, QString path);

}  // namespace glowmere::update
