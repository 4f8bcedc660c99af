#pragma once

#include <QString>
#include <QUrl>

#include "update/core/update_error.h"

namespace glowmere::update {

// The error of every exceeded download cap: a declared length, a length on disk or a running count.
// "Update download from <uri> exceeds the <maximumBytes>-byte limit (<actualBytes> bytes)."
class UpdateDownloadSizeLimitException : public UpdateError {
 public:
  UpdateDownloadSizeLimitException(QUrl uri, qint64 maximumBytes, qint64 actualBytes);
  const QUrl& uri() const noexcept { return uri_; }
  qint64 maximumBytes() const noexcept { return maximumBytes_; }
  qint64 actualBytes() const noexcept { return actualBytes_; }

 private:
  QUrl uri_;
  qint64 maximumBytes_;
  qint64 actualBytes_;
};

// A status or a response header that ends a download: "HTTP error: <message>". Never retried.
class UpdateHttpError : public UpdateError {
 public:
  UpdateHttpError(const QString& message, QUrl uri);
  const QUrl& uri() const noexcept { return uri_; }

  // "Failed to download <uri>: HTTP <status>".
  static UpdateHttpError failedToDownload(const QUrl& uri, int status);

 private:
  QUrl uri_;
};

// A failure of the HTTP client below the status: refused or lost connections, redirects it will not
// follow, an aborted request. "Network error: <message>, uri = <uri>". Retried.
class UpdateNetworkError : public UpdateError {
 public:
  UpdateNetworkError(const QString& message, QUrl uri);
  const QUrl& uri() const noexcept { return uri_; }

 private:
  QUrl uri_;
};

// A transfer that went silent or a copy that ran out of time: "TimeoutException: <message>".
class UpdateTimeoutError : public UpdateError {
 public:
  explicit UpdateTimeoutError(const QString& message);
};

// The form of an address in the transports' error texts.
QString updateUriText(const QUrl& uri);

}  // namespace glowmere::update
