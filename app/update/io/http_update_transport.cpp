/*
 * Runs a download as a series of attempts into one partial file, which replaces the destination
 * when an attempt succeeds. Each failure is caught as an exception pointer and sorted into retry
 * or stop; between attempts the loop pauses. cancel() works from outside the loop through the
 * shared flag, the pause and the set of running attempts. An attempt is in that set just while its
 * run() is awaited.
 */
#include "update/io/http_update_transport.h"

#include <QNetworkAccessManager>

#include "update/io/download_files.h"
#include "update/io/http_download_attempt.h"
#include "update/io/update_transport_errors.h"

namespace glowmere::update {

namespace {

// Failures worth another attempt: a retryable status, a time-out, and every failure of the client
// below the status (connections, redirects, an aborted request).
bool canRetry(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RetryableHttpStatus&) {
    return true;
  } catch (const UpdateTimeoutError&) {
    return true;
  } catch (const UpdateNetworkError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// What a retryable failure becomes after the last attempt: a status turns into the HTTP error, the
// rest stays as it is.
std::exception_ptr finalError(const std::exception_ptr& error, const QUrl& uri) {
  try {
    std::rethrow_exception(error);
  } catch (const RetryableHttpStatus& signal) {
    return std::make_exception_ptr(UpdateHttpError::failedToDownload(uri, signal.status));
  } catch (...) {
    return error;
  }
}

}  // namespace

HttpUpdateTransport::HttpUpdateTransport(UpdateRetryPolicy policy, UpdateDelayFunction delay,
                                         std::chrono::milliseconds transferTimeout,
                                         std::optional<std::chrono::milliseconds> totalLimit)
    : network_(std::make_unique<QNetworkAccessManager>()),
      policy_(std::move(policy)),
      delay_(std::move(delay)),
      pause_(std::make_unique<RetryPause>()),
      transferTimeout_(transferTimeout),
      totalLimit_(totalLimit) {}

HttpUpdateTransport::~HttpUpdateTransport() = default;

QCoro::Task<std::optional<KnownArtifactDigest>> HttpUpdateTransport::downloadBounded(
    QUrl uri, QString destination, qint64 maximumBytes, UpdateProgressCallback onProgress,
    bool computeSha256) {
  requireNonNegativeCap(maximumBytes);
  const QString scheme = uri.scheme();
  if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
    throw UpdateUnsupportedError(QStringLiteral("HTTP transport cannot fetch %1.").arg(scheme));
  }
  createParentFolder(destination);
  const QString partialPath = partialPathOf(destination);
  std::optional<HttpDownloadAttempt::Deadline> deadline;
  if (totalLimit_) {
    // Fixed once before the loop, so the attempts and the pauses between them share one limit and
    // a retry does not start it afresh.
    deadline = HttpDownloadAttempt::Deadline{std::chrono::steady_clock::now() + *totalLimit_, *totalLimit_};
  }
  const HttpDownloadAttempt::Target target{uri,           partialPath,      maximumBytes,
                                           computeSha256, transferTimeout_, deadline};

  std::exception_ptr error;
  for (int attempt = 0;; ++attempt) {
    // Reached again after each pause, so a cancel during the pause starts no further request.
    if (cancelled_) {
      error = std::make_exception_ptr(UpdateStateError(kUpdateCancelledMessage));
      break;
    }
    try {
      HttpDownloadAttempt download(*network_, policy_, target, onProgress);
      running_.insert(&download);
      std::optional<KnownArtifactDigest> digest;
      try {
        digest = co_await download.run();
      } catch (...) {
        // Has to leave the set before unwinding destroys the attempt, or cancel() could call a
        // dead object. The attempt is gone by the time the outer handler runs, before its partial
        // file is removed.
        running_.erase(&download);
        throw;
      }
      running_.erase(&download);
      replaceWithPartial(partialPath, destination);
      co_return digest;
    } catch (...) {
      error = std::current_exception();
    }
    if (!canRetry(error) || (deadline && std::chrono::steady_clock::now() >= deadline->at)) {
      break;
    }
    // attempt counts from 0: with maxAttempts 3, attempts 0 and 1 are followed by pauses for
    // delayForAttempt(1) and (2), and attempt 2 stops here because 2 + 1 >= 3.
    if (attempt + 1 >= policy_.maxAttempts) {
      error = finalError(error, uri);
      break;
    }
    // Every retry starts from an empty partial file; only a file left by an earlier process resumes.
    removeFileIfPresent(partialPath);
    error = nullptr;
    const std::chrono::microseconds pause = policy_.delayForAttempt(attempt + 1);
    if (delay_) {
      co_await delay_(pause);
    } else {
      // The cast drops the fraction of a millisecond: 1,500 microseconds wait 1 ms.
      co_await pause_->wait(std::chrono::duration_cast<std::chrono::milliseconds>(pause));
    }
  }
  discardFailedDownload(partialPath, destination, error);
}

void HttpUpdateTransport::cancel() {
  // Set before the pause is ended, so the loop that wakes from it already sees the flag.
  cancelled_ = true;
  pause_->end();
  // Walks a copy, because cancelling settles the attempt, which may resume its coroutine at once
  // and erase it from running_ in the middle of the loop.
  for (HttpDownloadAttempt* download : std::set<HttpDownloadAttempt*>(running_)) {
    download->cancel();
  }
}

}  // namespace glowmere::update
