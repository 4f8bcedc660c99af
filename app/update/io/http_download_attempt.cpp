#include "update/io/http_download_attempt.h"

#include <sys/stat.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cerrno>

#include <QCoroSignal>

#include "update/io/content_range.h"
#include "update/io/file_descriptor.h"
#include "update/io/pending_host_lookups.h"
#include "update/io/redirect_rule.h"
#include "update/io/update_transport_errors.h"

namespace glowmere::update {

namespace {

constexpr qint64 kReadChunkBytes = 1024 * 1024;
constexpr qint64 kMaxQueuedBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxDrainedBytes = 1024 * 1024;

// The length of the partial file left by an earlier transfer; 0 when there is none.
qint64 partialLength(const QString& path) {
  struct stat status {};
  if (::stat(systemPath(path).constData(), &status) != 0) {
    if (errno == ENOENT) {
      return 0;
    }
    raiseFileSystemError(QStringLiteral("Cannot read file status"), path);
  }
  return status.st_size;
}

// Redirect statuses that are followed when the response names a target.
bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

HttpDownloadAttempt::HttpDownloadAttempt(QNetworkAccessManager& network, const UpdateRetryPolicy& policy,
                                         Target target, UpdateProgressCallback onProgress)
    : network_(network), policy_(policy), target_(std::move(target)), onProgress_(std::move(onProgress)) {}

HttpDownloadAttempt::~HttpDownloadAttempt() {
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
  }
}

QCoro::Task<std::optional<KnownArtifactDigest>> HttpDownloadAttempt::run() {
  resumeFrom_ = partialLength(target_.partialPath);
  if (resumeFrom_ > target_.maximumBytes) {
    throw UpdateDownloadSizeLimitException(target_.uri, target_.maximumBytes, resumeFrom_);
  }
  if (target_.deadline) {
    // The time left of the whole download, retries included; the attempt ends when it runs out.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(target_.deadline->at - std::chrono::steady_clock::now());
    deadlineTimer_.setSingleShot(true);
    // Never early, so the transport sees the deadline passed and does not retry.
    deadlineTimer_.setTimerType(Qt::PreciseTimer);
    connect(&deadlineTimer_, &QTimer::timeout, this, [this] {
      fail(std::make_exception_ptr(UpdateTimeoutError(
          QStringLiteral("Download from %1 did not end within %2 ms.")
              .arg(updateUriText(target_.uri), QString::number(target_.deadline->limit.count())))));
    });
    deadlineTimer_.start(std::max(left, std::chrono::milliseconds(0)));
  }
  send(target_.uri);
  if (phase_ != Phase::settled) {
    co_await qCoro(this, &HttpDownloadAttempt::settled);
  }
  if (error_) {
    std::rethrow_exception(error_);
  }
  co_return digest_;
}

// Redirects are followed here, not by Qt: Qt's own following (6.4) can send a request twice on a
// kept-alive connection and then report the final response with headers of an earlier one, such as
// a second Content-Length.
void HttpDownloadAttempt::send(const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(static_cast<int>(target_.transferTimeout.count()));
  // Without this Qt asks for gzip and inflates, and the caps would count inflated bytes.
  request.setRawHeader("Accept-Encoding", "identity");
  // No cookie a server set goes back with a later request.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  if (resumeFrom_ > 0) {
    request.setRawHeader("Range", "bytes=" + QByteArray::number(resumeFrom_) + '-');
  }
  replyFinished_ = false;
  reply_ = network_.get(request);
  trackHostLookup(*reply_);
  reply_->setReadBufferSize(kReadChunkBytes);
  connect(reply_, &QNetworkReply::metaDataChanged, this, &HttpDownloadAttempt::onMetaDataChanged);
  connect(reply_, &QNetworkReply::readyRead, this, &HttpDownloadAttempt::onReadyRead);
  connect(reply_, &QNetworkReply::finished, this, &HttpDownloadAttempt::onFinished);
}

void HttpDownloadAttempt::followRedirect() {
  const QUrl next = reply_->url().resolved(QUrl(QString::fromLatin1(reply_->rawHeader("Location"))));
  if (const std::optional<QString> refusal = refuseRedirect(reply_->url(), next, redirects_)) {
    fail(std::make_exception_ptr(UpdateNetworkError(*refusal, target_.uri)));
    return;
  }
  ++redirects_;
  reply_->disconnect(this);
  reply_->abort();
  reply_->deleteLater();
  send(next);
}

void HttpDownloadAttempt::onMetaDataChanged() {
  const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (phase_ != Phase::head || !status.isValid()) {
    return;
  }
  if (isRedirect(status.toInt()) && reply_->hasRawHeader("Location")) {
    followRedirect();
    return;
  }
  answerHead(status.toInt());
}

void HttpDownloadAttempt::onReadyRead() {
  if (phase_ == Phase::draining) {
    drain();
  } else if (phase_ == Phase::body) {
    pump();
  }
}

void HttpDownloadAttempt::onFinished() {
  replyFinished_ = true;
  if (phase_ == Phase::head) {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
      fail(clientError());
      return;
    }
    if (isRedirect(status.toInt()) && reply_->hasRawHeader("Location")) {
      followRedirect();
      return;
    }
    answerHead(status.toInt());
  }
  if (phase_ == Phase::draining) {
    drain();
  } else if (phase_ == Phase::body) {
    if (reply_->error() != QNetworkReply::NoError) {
      fail(clientError());
      return;
    }
    pump();
  }
}

// The status decides what the body is: an error to drain, a full body, or the rest of the partial
// file.
void HttpDownloadAttempt::answerHead(int status) {
  const QString uriText = updateUriText(target_.uri);
  if (status < 200 || status > 299) {
    if (policy_.shouldRetryStatusCode(status)) {
      drainThenFail(std::make_exception_ptr(RetryableHttpStatus{status}));
    } else {
      drainThenFail(std::make_exception_ptr(UpdateHttpError::failedToDownload(target_.uri, status)));
    }
    return;
  }
  std::optional<qint64> contentLength;
  if (const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader); length.isValid()) {
    contentLength = length.toLongLong();
  }
  if (resumeFrom_ == 0 || status != 206) {
    if (resumeFrom_ > 0 && status != 200) {
      drainThenFail(std::make_exception_ptr(UpdateHttpError(
          QStringLiteral("Failed to resume %1: HTTP %2").arg(uriText, QString::number(status)),
          target_.uri)));
    } else if (contentLength && *contentLength > target_.maximumBytes) {
      fail(std::make_exception_ptr(
          UpdateDownloadSizeLimitException(target_.uri, target_.maximumBytes, *contentLength)));
    } else {
      // A full body, also when it answers a range request: the partial file starts over.
      startBody(PartFileWriter::Mode::truncate, 0, contentLength);
    }
    return;
  }
  const bool hasRange = reply_->hasRawHeader("Content-Range");
  const QByteArray rangeHeader = reply_->rawHeader("Content-Range");
  const std::optional<ContentRange> range = hasRange ? ContentRange::parse(rangeHeader) : std::nullopt;
  if (!range || !range->continues(resumeFrom_)) {
    const QString shown = hasRange ? QString::fromLatin1(rangeHeader) : QStringLiteral("<missing>");
    drainThenFail(std::make_exception_ptr(UpdateHttpError(
        QStringLiteral("Invalid Content-Range for %1: %2").arg(uriText, shown), target_.uri)));
  } else if (contentLength && *contentLength != range->end - range->start + 1) {
    drainThenFail(
        std::make_exception_ptr(UpdateHttpError(QStringLiteral("Invalid Content-Range length for %1: %2")
                                                    .arg(uriText, QString::fromLatin1(rangeHeader)),
                                                target_.uri)));
  } else if (range->total > target_.maximumBytes) {
    fail(std::make_exception_ptr(
        UpdateDownloadSizeLimitException(target_.uri, target_.maximumBytes, range->total)));
  } else {
    startBody(PartFileWriter::Mode::append, resumeFrom_, range->total);
  }
}

void HttpDownloadAttempt::startBody(PartFileWriter::Mode mode, qint64 startCount,
                                    std::optional<qint64> total) {
  phase_ = Phase::body;
  received_ = startCount;
  total_ = total;
  writer_ = std::make_unique<PartFileWriter>(target_.partialPath, mode, target_.computeSha256);
  connect(writer_.get(), &PartFileWriter::written, this, &HttpDownloadAttempt::onWritten);
  connect(writer_.get(), &PartFileWriter::failed, this, [this] { fail(writer_->error()); });
  connect(writer_.get(), &PartFileWriter::finished, this, [this] {
    digest_ = writer_->digest();
    settle();
  });
  pump();
}

void HttpDownloadAttempt::drainThenFail(std::exception_ptr error) {
  phase_ = Phase::draining;
  pendingError_ = std::move(error);
  drain();
}

// Reads an error response to its end, or aborts it once more than 1 MiB of it has arrived, so that
// an endless error body cannot hold the download.
void HttpDownloadAttempt::drain() {
  while (reply_->bytesAvailable() > 0) {
    drained_ += reply_->read(std::min(reply_->bytesAvailable(), kReadChunkBytes)).size();
    if (drained_ > kMaxDrainedBytes) {
      fail(pendingError_);
      return;
    }
  }
  if (replyFinished_) {
    fail(pendingError_);
  }
}

// Hands the arrived bytes to the writer while it has less than 4 MiB waiting; the running count is
// checked before each chunk goes, so no byte past the cap reaches the disk.
void HttpDownloadAttempt::pump() {
  while (writer_->queuedBytes() < kMaxQueuedBytes && reply_->bytesAvailable() > 0) {
    QByteArray chunk = reply_->read(std::min(reply_->bytesAvailable(), kReadChunkBytes));
    received_ += chunk.size();
    if (received_ > target_.maximumBytes) {
      fail(std::make_exception_ptr(
          UpdateDownloadSizeLimitException(target_.uri, target_.maximumBytes, received_)));
      return;
    }
    writer_->append(std::move(chunk));
  }
  if (replyFinished_ && reply_->bytesAvailable() == 0 && phase_ == Phase::body) {
    // The client can report a body that stopped short as finished (after resending the request by
    // itself on a closed connection); a body is only whole when its declared length has arrived.
    if (total_ && received_ < *total_) {
      fail(std::make_exception_ptr(
          UpdateNetworkError(QStringLiteral("The body ended after %1 of %2 bytes.")
                                 .arg(QString::number(received_), QString::number(*total_)),
                             target_.uri)));
      return;
    }
    phase_ = Phase::closing;
    writer_->finish();
  }
}

void HttpDownloadAttempt::onWritten(qint64 fileBytes) {
  if (phase_ == Phase::settled) {
    return;
  }
  if (onProgress_) {
    try {
      onProgress_(fileBytes, total_);
    } catch (...) {
      fail(std::current_exception());
      return;
    }
  }
  if (phase_ == Phase::body) {
    pump();
  }
}

void HttpDownloadAttempt::cancel() {
  fail(std::make_exception_ptr(UpdateStateError(kUpdateCancelledMessage)));
}

void HttpDownloadAttempt::fail(std::exception_ptr error) {
  if (phase_ == Phase::settled) {
    return;
  }
  error_ = std::move(error);
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
  }
  writer_.reset();
  settle();
}

void HttpDownloadAttempt::settle() {
  phase_ = Phase::settled;
  emit settled();
}

// What the client reported for a reply that brought no usable status: a silent transfer that hit
// the transfer timeout, or a failure of the connection or of a redirect.
std::exception_ptr HttpDownloadAttempt::clientError() const {
  const QNetworkReply::NetworkError error = reply_->error();
  if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
    return std::make_exception_ptr(UpdateTimeoutError(
        QStringLiteral("No bytes from %1 for %2 ms.")
            .arg(updateUriText(target_.uri), QString::number(target_.transferTimeout.count()))));
  }
  return std::make_exception_ptr(UpdateNetworkError(reply_->errorString(), target_.uri));
}

}  // namespace glowmere::update
