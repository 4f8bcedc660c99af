/*
 * Runs a worker thread that takes chunks from a queue, writes them in order, hashes them on
 * request and reports each one back. The mutex guards only the queue and the stop flag; the byte
 * count, the error and the digest change on the object's own thread, because the worker posts its
 * results there as queued calls. finish() ends the queue with a last job, after which the worker
 * exits.
 */
#include "update/io/part_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QMetaObject>
#include <utility>

#include "update/core/sha256_hasher.h"
#include "update/io/file_descriptor.h"
#include "update/io/update_work_checkpoint.h"

namespace glowmere::update {

namespace {

constexpr qint64 kHashReadBytes = 1024 * 1024;

// Hashes the bytes a resumed partial file already holds.
void hashPresentBytes(const FileDescriptor& file, qint64 size, Sha256Hasher& hasher, const QString& path) {
  QByteArray buffer(static_cast<qsizetype>(std::min(size, kHashReadBytes)), Qt::Uninitialized);
  for (qint64 offset = 0; offset < size;) {
    const qint64 wanted = std::min<qint64>(buffer.size(), size - offset);
    const qint64 count = readAt(file, buffer.data(), wanted, offset, path);
    if (count != wanted) {
      raiseFileSystemError(QStringLiteral("Partial file shrank while it was read"), path, EIO);
    }
    hasher.update(QByteArrayView(buffer.constData(), count));
    offset += count;
  }
}

}  // namespace

// thread_ is declared last, so the mutex, the queue and the flags exist before run() can touch
// them.
PartFileWriter::PartFileWriter(QString path, Mode mode, bool computeSha256)
    : path_(std::move(path)), mode_(mode), computeSha256_(computeSha256), thread_([this] { run(); }) {}

PartFileWriter::~PartFileWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // After the join the worker can post nothing more to this object; calls still queued are
  // discarded with it by Qt.
  thread_.join();
}

void PartFileWriter::append(QByteArray chunk) {
  queuedBytes_ += chunk.size();
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(chunk), false});
  }
  wake_.notify_one();
}

void PartFileWriter::finish() {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({{}, true});
  }
  wake_.notify_one();
}

std::optional<PartFileWriter::Job> PartFileWriter::nextJob() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
  if (stopping_) {
    return std::nullopt;
  }
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

void PartFileWriter::run() {
  try {
    // Read access is needed too, as hashing the present bytes reads through the same descriptor.
    const int flags = O_RDWR | O_CREAT | (mode_ == Mode::append ? O_APPEND : O_TRUNC);
    FileDescriptor file = openFile(path_, flags, S_IRUSR | S_IWUSR);
    qint64 fileBytes = 0;
    if (mode_ == Mode::append) {
      fileBytes = identityOf(file, path_).size;
    }
    std::optional<Sha256Hasher> hasher;
    if (computeSha256_) {
      hasher.emplace();
      hashPresentBytes(file, fileBytes, *hasher, path_);
    }
    while (std::optional<Job> job = nextJob()) {
      if (job->last) {
        std::optional<KnownArtifactDigest> digest;
        if (hasher) {
          digest = KnownArtifactDigest{hasher->finishHex(), identityOf(file, path_)};
        }
        // Closing comes before the report, so a close that raises an error ends in failed() and
        // not in finished().
        file.close(path_);
        QMetaObject::invokeMethod(
            this,
            [this, digest = std::move(digest)] {
              digest_ = digest;
              emit finished();
            },
            Qt::QueuedConnection);
        return;
      }
      writeAll(file, job->chunk.constData(), job->chunk.size(), path_);
      reachUpdateWorkCheckpoint(UpdateWorkCheckpoint::downloadBytesWritten, path_);
      if (hasher) {
        hasher->update(job->chunk);
      }
      fileBytes += job->chunk.size();
      // The count falls only when this call runs: after append() of 300 bytes, queuedBytes() stays
      // up by 300 until just before written is emitted.
      QMetaObject::invokeMethod(
          this,
          [this, fileBytes, size = job->chunk.size()] {
            queuedBytes_ -= size;
            emit written(fileBytes);
          },
          Qt::QueuedConnection);
    }
  } catch (...) {
    // An exception that left the thread function would end the program, so it travels to the
    // object's thread as an exception_ptr.
    QMetaObject::invokeMethod(
        this,
        [this, error = std::current_exception()] {
          error_ = error;
          emit failed();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace glowmere::update
