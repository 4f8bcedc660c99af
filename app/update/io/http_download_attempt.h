#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "update/io/part_file_writer.h"
#include "update/io/update_retry_policy.h"
#include "update/io/update_transport.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace glowmere::update {

// The signal of a retryable status; the transport's retry loop turns it into the HTTP error after the
// last attempt, so callers never see it.
struct RetryableHttpStatus {
  int status;
};

// One GET of the HTTP transport into the partial file, resumed from the bytes already in it, with
// its redirects. The reply is read on the UI thread and its chunks are written by a PartFileWriter; reading
// pauses while the writer has 4 MiB waiting. Every cap error aborts the reply; so does an error response once
// 1 MiB of it has been drained.
class HttpDownloadAttempt : public QObject {
  Q_OBJECT

 public:
  // When the whole download must have ended, and the limit it came from (for the error text).
  struct Deadline {
    std::chrono::steady_clock::time_point at;
    std::chrono::milliseconds limit;
  };

  struct Target {
    QUrl uri;
    QString partialPath;
    qint64 maximumBytes;
    bool computeSha256;
    std::chrono::milliseconds transferTimeout;
    std::optional<Deadline> deadline;
  };

  HttpDownloadAttempt(QNetworkAccessManager& network, const UpdateRetryPolicy& policy, Target target,
                      UpdateProgressCallback onProgress);
  ~HttpDownloadAttempt() override;

  // Completes when the partial file holds the whole body, with its digest when asked for.
  QCoro::Task<std::optional<KnownArtifactDigest>> run();

  // Ends the attempt at once with the state error "The update was cancelled.".
  void cancel();

 signals:
  void settled();

 private:
  enum class Phase { head, draining, body, closing, settled };

  void send(const QUrl& url);
  void followRedirect();
  void onMetaDataChanged();
  void onReadyRead();
  void onFinished();
  void answerHead(int status);
  void startBody(PartFileWriter::Mode mode, qint64 startCount, std::optional<qint64> total);
  void drainThenFail(std::exception_ptr error);
  void drain();
  void pump();
  void onWritten(qint64 fileBytes);
  void fail(std::exception_ptr error);
  void settle();
  std::exception_ptr clientError() const;

  QNetworkAccessManager& network_;
  const UpdateRetryPolicy& policy_;
  const Target target_;
  const UpdateProgressCallback onProgress_;

  Phase phase_ = Phase::head;
  qint64 resumeFrom_ = 0;
  int redirects_ = 0;
  QPointer<QNetworkReply> reply_;
  bool replyFinished_ = false;
  std::unique_ptr<PartFileWriter> writer_;
  qint64 received_ = 0;
  std::optional<qint64> total_;
  qint64 drained_ = 0;
  std::exception_ptr pendingError_;
  std::exception_ptr error_;
  std::optional<KnownArtifactDigest> digest_;
  QTimer deadlineTimer_;
};

}  // namespace glowmere::update
