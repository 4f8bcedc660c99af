#pragma once

#include <memory>

#include "update/io/update_transport.h"

namespace glowmere::update {

// Picks the transport by the address's scheme: the HTTP transport for http and https, the file
// transport for file; any other scheme is refused.
class CompositeUpdateTransport : public UpdateTransport {
 public:
  // An HTTP transport with the default retry policy, and the file transport.
  CompositeUpdateTransport();
  CompositeUpdateTransport(std::unique_ptr<UpdateTransport> http, std::unique_ptr<UpdateTransport> file);
  ~CompositeUpdateTransport() override;

  QCoro::Task<std::optional<KnownArtifactDigest>> downloadBounded(QUrl uri, QString destination,
                                                                  qint64 maximumBytes,
                                                                  UpdateProgressCallback onProgress = {},
                                                                  bool computeSha256 = false) override;
  void cancel() override;

 private:
  const std::unique_ptr<UpdateTransport> http_;
  const std::unique_ptr<UpdateTransport> file_;
};

}  // namespace glowmere::update
