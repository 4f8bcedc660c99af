/*
 * Builds the texts of the transport errors. Each constructor hands the base class two of them, in
 * most cases the bare message and one with a prefix or the address, and addresses pass through one
 * encoding.
 */
#include "update/io/update_transport_errors.h"

#include <utility>

namespace glowmere::update {

namespace {

QString sizeLimitText(const QUrl& uri, qint64 maximumBytes, qint64 actualBytes) {
  // All values go into a single `arg` call: an encoded address can hold sequences such as %20,
  // which a second chained call would take for a placeholder.
  return QStringLiteral("Update download from %1 exceeds the %2-byte limit (%3 bytes).")
      .arg(updateUriText(uri), QString::number(maximumBytes), QString::number(actualBytes));
}

}  // namespace

QString updateUriText(const QUrl& uri) {
  return uri.toString(QUrl::FullyEncoded);
}

// The base class is initialised first, so both texts are built from `uri` before it is moved into
// the member.
UpdateDownloadSizeLimitException::UpdateDownloadSizeLimitException(QUrl uri, qint64 maximumBytes,
                                                                   qint64 actualBytes)
    : UpdateError(sizeLimitText(uri, maximumBytes, actualBytes),
                  sizeLimitText(uri, maximumBytes, actualBytes)),
      uri_(std::move(uri)),
      maximumBytes_(maximumBytes),
      actualBytes_(actualBytes) {}

UpdateHttpError::UpdateHttpError(const QString& message, QUrl uri)
    : UpdateError(message, QStringLiteral("HTTP error: ") + message), uri_(std::move(uri)) {}

UpdateHttpError UpdateHttpError::failedToDownload(const QUrl& uri, int status) {
  return UpdateHttpError(
      QStringLiteral("Failed to download %1: HTTP %2").arg(updateUriText(uri), QString::number(status)), uri);
}

UpdateNetworkError::UpdateNetworkError(const QString& message, QUrl uri)
    : UpdateError(message, QStringLiteral("Network error: %1, uri = %2").arg(message, updateUriText(uri))),
      uri_(std::move(uri)) {}

UpdateTimeoutError::UpdateTimeoutError(const QString& message)
    : UpdateError(message, QStringLiteral("TimeoutException: ") + message) {}

}  // namespace glowmere::update
