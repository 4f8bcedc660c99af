/*
 * Copies a local file into a partial file on a worker thread and puts it in place of the
 * destination once the copy is whole. The coroutine checks address and length first, then waits
 * for the worker, which works on the coroutine's own locals by reference; so the coroutine must
 * not end before the worker has. Progress travels the other way as queued calls, and a shared
 * atomic flag stops the copy. Errors from the worker, the callback and the time limit meet in one
 * variable that decides between replacing and discarding.
 */
#include "update/io/file_update_transport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QObject>
#include <atomic>
#include <cerrno>

#include "update/core/sha256_hasher.h"
#include "update/io/download_files.h"
#include "update/io/file_descriptor.h"
#include "update/io/update_transport_errors.h"
#include "update/io/worker_thread.h"

namespace glowmere::update {

namespace {

constexpr qint64 kCopyChunkBytes = 1024 * 1024;

// The source's length; "Update file not found" unless a file is there.
qint64 sourceLength(const QString& path) {
  struct stat status {};
  if (::stat(systemPath(path).constData(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      throw UpdateFileSystemError(QStringLiteral("Update file not found"), path);
    }
    raiseFileSystemError(QStringLiteral("Cannot read file status"), path);
  }
  // stat follows links, so a link to a regular file passes, while a folder or a device counts as
  // not found.
  if (!S_ISREG(status.st_mode)) {
    throw UpdateFileSystemError(QStringLiteral("Update file not found"), path);
  }
  return status.st_size;
}

struct CopyJob {
  QUrl uri;
  QString source;
  QString partialPath;
  qint64 maximumBytes;
  bool computeSha256;
  // Posts the count copied so far to the UI thread.
  std::function<void(qint64)> reportCopied;
  // A reference to the coroutine's flag, so a stop set there is seen by the running copy; the job
  // must not outlive it.
  const std::atomic_bool& cancelled;
};

// Runs on the worker thread: the source in 1 MiB chunks into the partial file, the running count
// checked before each chunk is written.
std::optional<KnownArtifactDigest> copyIntoPartial(const CopyJob& job) {
  FileDescriptor source = openFile(job.source, O_RDONLY);
  FileDescriptor partial = openFile(job.partialPath, O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
  std::optional<Sha256Hasher> hasher;
  if (job.computeSha256) {
    hasher.emplace();
  }
  QByteArray buffer(kCopyChunkBytes, Qt::Uninitialized);
  qint64 copied = 0;
  // The flag is looked at between chunks, so a stop takes effect after the current one. A stopped
  // copy returns normally, with a digest of what it had; the caller has to supply the error.
  while (!job.cancelled) {
    const qint64 count = readAt(source, buffer.data(), buffer.size(), copied, job.source);
    if (count == 0) {
      break;
    }
    copied += count;
    // The length was checked before the copy began, but the source may have grown since. With a
    // cap of 1,500,000, a second full chunk brings the count to 2,097,152 and raises before that
    // chunk is written.
    if (copied > job.maximumBytes) {
      throw UpdateDownloadSizeLimitException(job.uri, job.maximumBytes, copied);
    }
    writeAll(partial, buffer.constData(), count, job.partialPath);
    if (hasher) {
      hasher->update(QByteArrayView(buffer.constData(), count));
    }
    job.reportCopied(copied);
  }
  std::optional<KnownArtifactDigest> digest;
  if (hasher) {
    // Taken after the last write, because size and modification time are part of the identity, and
    // before the close, because it needs the open descriptor.
    digest = KnownArtifactDigest{hasher->finishHex(), identityOf(partial, job.partialPath)};
  }
  partial.close(job.partialPath);
  return digest;
}

}  // namespace

FileUpdateTransport::FileUpdateTransport(std::chrono::milliseconds copyTimeLimit)
    : copyTimeLimit_(copyTimeLimit) {}

QCoro::Task<std::optional<KnownArtifactDigest>> FileUpdateTransport::downloadBounded(
    QUrl uri, QString destination, qint64 maximumBytes, UpdateProgressCallback onProgress,
    bool computeSha256) {
  requireNonNegativeCap(maximumBytes);
  if (uri.scheme() != QStringLiteral("file")) {
    throw UpdateUnsupportedError(QStringLiteral("File transport cannot fetch %1.").arg(uri.scheme()));
  }
  const QString source = uri.toLocalFile();
  const qint64 length = sourceLength(source);
  const QString partialPath = partialPathOf(destination);
  // Refuses before any copying and also removes an older destination, so no earlier file is left
  // to pass for this download. A length equal to the cap is allowed.
  if (length > maximumBytes) {
    removeFileIfPresent(destination);
    removeFileIfPresent(partialPath);
    throw UpdateDownloadSizeLimitException(uri, maximumBytes, length);
  }
  createParentFolder(destination);
  removeFileIfPresent(partialPath);

  // Progress is posted to this object, which lives on the UI thread; what onProgress throws stops the
  // copy and is raised once the worker has ended.
  QObject progressContext;
  std::exception_ptr progressError;
  std::atomic_bool cancelled = false;
  const CopyJob job{uri,
                    source,
                    partialPath,
                    maximumBytes,
                    computeSha256,
                    [&](qint64 copied) {
                      QMetaObject::invokeMethod(
                          &progressContext,
                          [&, copied] {
                            if (!onProgress || progressError) {
                              return;
                            }
                            try {
                              onProgress(copied, length);
                            } catch (...) {
                              progressError = std::current_exception();
                              cancelled = true;
                            }
                          },
                          Qt::QueuedConnection);
                    },
                    cancelled};
  std::optional<KnownArtifactDigest> digest;
  std::exception_ptr error;
  WorkerThread worker([&] {
    try {
      digest = copyIntoPartial(job);
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (!co_await worker.finishedWithin(copyTimeLimit_)) {
    // The worker still uses this frame's locals, so it is told to stop and waited for. Setting the
    // error after that wait avoids a race and replaces whatever the worker stored.
    cancelled = true;
    co_await worker.finished();
    error = std::make_exception_ptr(
        UpdateTimeoutError(QStringLiteral("Copying %1 took longer than %2 ms.")
                               .arg(updateUriText(uri), QString::number(copyTimeLimit_.count()))));
  }
  // A copy stopped by the callback ends without an error of its own, so without this its
  // incomplete file would replace the destination. A worker error or time-out takes precedence.
  if (!error && progressError) {
    error = progressError;
  }
  if (!error) {
    try {
      replaceWithPartial(partialPath, destination);
      co_return digest;
    } catch (...) {
      error = std::current_exception();
    }
  }
  discardFailedDownload(partialPath, destination, error);
}

}  // namespace glowmere::update
