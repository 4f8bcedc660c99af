/*
 * Forwards each download to one of two owned transports, chosen by the URL's scheme, and returns
 * that transport's result unchanged. It keeps no record of the choice, which is why cancel
 * addresses both.
 */
#include "update/io/composite_update_transport.h"

#include "update/core/update_error.h"
#include "update/io/file_update_transport.h"
#include "update/io/http_update_transport.h"

namespace glowmere::update {

CompositeUpdateTransport::CompositeUpdateTransport()
    : CompositeUpdateTransport(std::make_unique<HttpUpdateTransport>(),
                               std::make_unique<FileUpdateTransport>()) {}

CompositeUpdateTransport::CompositeUpdateTransport(std::unique_ptr<UpdateTransport> http,
                                                   std::unique_ptr<UpdateTransport> file)
    : http_(std::move(http)), file_(std::move(file)) {}

CompositeUpdateTransport::~CompositeUpdateTransport() = default;

QCoro::Task<std::optional<KnownArtifactDigest>> CompositeUpdateTransport::downloadBounded(
    QUrl uri, QString destination, qint64 maximumBytes, UpdateProgressCallback onProgress,
    bool computeSha256) {
  const QString scheme = uri.scheme();
  UpdateTransport* transport = nullptr;
  if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
    transport = http_.get();
  } else if (scheme == QStringLiteral("file")) {
    transport = file_.get();
  } else {
    // Thrown inside the coroutine, so the caller sees it when awaiting the task.
    throw UpdateUnsupportedError(QStringLiteral("Unsupported update URL scheme: %1").arg(scheme));
  }
  co_return co_await transport->downloadBounded(std::move(uri), std::move(destination), maximumBytes,
                                                std::move(onProgress), computeSha256);
}

// Either transport may be the one running, so both must accept a cancel while idle.
void CompositeUpdateTransport::cancel() {
  http_->cancel();
  file_->cancel();
}

}  // namespace glowmere::update
