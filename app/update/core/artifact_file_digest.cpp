/*
 * Hashes an open file away from the awaiting thread, and takes cheap snapshots of a file's
 * identity from its stat data. digestFileOnWorker duplicates the descriptor, queues digestOf on
 * the global pool and awaits a future; the digest or the exception crosses back in one
 * DigestOutcome. A duplicated descriptor shares its file offset with the original, so the reads
 * are positional and leave that offset alone.
 */
#include "update/core/artifact_file_digest.h"

#include <fcntl.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <cerrno>
#include <exception>
#include <memory>

#include <qcoro/qcorofuture.h>

#include "sha256/sha256_stream.h"
#include "update/core/sha256_hasher.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

const QString kCannotRead = QStringLiteral("Cannot read artifact file");

// A null error means sha256 holds the digest; otherwise sha256 is empty and must not be used.
struct DigestOutcome {
  QString sha256;
  std::exception_ptr error;
};

QString digestOf(int fd, const QString& path) {
  Sha256Hasher hasher;
  QByteArray buffer(kArtifactReadChunkBytes, Qt::Uninitialized);
  off_t offset = 0;
  while (true) {
    const ssize_t count = ::pread(fd, buffer.data(), static_cast<size_t>(buffer.size()), offset);
    // A signal interrupted the read before it delivered bytes; offset has not moved, so the same
    // chunk is tried again.
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      throw UpdateFileSystemError::fromErrno(kCannotRead, errno, path);
    }
    if (count == 0) {
      return hasher.finishHex();
    }
    // A read may return less than the buffer holds, so only count bytes are hashed and offset
    // moves by the same amount. With full reads, 1,500,000 bytes arrive as 1,048,576, then
    // 451,424, then 0.
    hasher.update(QByteArrayView(buffer.constData(), count));
    offset += count;
  }
}

}  // namespace

ArtifactFileIdentity ArtifactFileIdentity::of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::int64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

std::optional<ArtifactFileIdentity> readArtifactFileIdentity(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
    return std::nullopt;
  }
  return ArtifactFileIdentity::of(status);
}

QCoro::Task<QString> digestFileOnWorker(int fd, QString path) {
  // The worker's own descriptor: should the awaiting side stop waiting and close its one, the
  // worker still reads the same file and no other that took over the number.
  const int workerFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (workerFd < 0) {
    throw UpdateFileSystemError::fromErrno(kCannotRead, errno, path);
  }
  // QPromise cannot be copied, so shared ownership keeps the lambda copyable. It also keeps the
  // promise alive for the worker if the awaiting coroutine is destroyed first.
  auto promise = std::make_shared<QPromise<DigestOutcome>>();
  QFuture<DigestOutcome> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, workerFd, path] {
    DigestOutcome outcome;
    try {
      outcome.sha256 = digestOf(workerFd, path);
    } catch (...) {
      // Carried back to the awaiting thread and raised there.
      outcome.error = std::current_exception();
    }
    ::close(workerFd);
    shared::Sha256Stream::releaseThreadState();
    promise->addResult(std::move(outcome));
    promise->finish();
  });
  const DigestOutcome outcome = co_await future;
  if (outcome.error) {
    std::rethrow_exception(outcome.error);
  }
  co_return outcome.sha256;
}

}  // namespace glowmere::update
