#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "update/core/artifact_file_digest.h"

namespace glowmere::update {

// Writes the chunks of one response to a partial file on a thread of its own, so that neither the
// disk nor the hashing holds up the UI thread. Chunks are handed over and reported back on the UI
// thread, in order. The file is created 0600; in append mode its present bytes stay, and are hashed
// first when a digest is asked for, so the digest covers the whole file.
class PartFileWriter : public QObject {
  Q_OBJECT

 public:
  enum class Mode { truncate, append };

  PartFileWriter(QString path, Mode mode, bool computeSha256);
  // Stops the thread; chunks not yet written are dropped.
  ~PartFileWriter() override;

  void append(QByteArray chunk);
  // After the last chunk: closes the file, then emits finished.
  void finish();
  // The bytes handed over and not yet reported written.
  qint64 queuedBytes() const { return queuedBytes_; }
  // What ended the writing, once failed was emitted.
  std::exception_ptr error() const { return error_; }
  // The digest of the whole file and its identity after the last write, once finished was emitted
  // with a digest asked for.
  const std::optional<KnownArtifactDigest>& digest() const { return digest_; }

 signals:
  // A chunk is on disk; the file now holds `fileBytes` bytes.
  void written(qint64 fileBytes);
  void finished();
  void failed();

 private:
  struct Job {
    QByteArray chunk;
    bool last = false;
  };

  void run();
  // Takes the next job; none once the writer is stopping.
  std::optional<Job> nextJob();

  const QString path_;
  const Mode mode_;
  const bool computeSha256_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;

  qint64 queuedBytes_ = 0;
  std::exception_ptr error_;
  std::optional<KnownArtifactDigest> digest_;
  std::thread thread_;
};

}  // namespace glowmere::update
