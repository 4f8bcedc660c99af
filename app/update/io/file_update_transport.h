#pragma once

#include <chrono>

#include "update/io/update_transport.h"

namespace glowmere::update {

// Copies the file of a file address with the HTTP transport's cap and progress: 1 MiB chunks read
// and written on a worker thread, progress reported on the UI thread.
class FileUpdateTransport : public UpdateTransport {
 public:
  // A copy still running after 365 days ends as a time-out.
  static constexpr std::chrono::milliseconds kDefaultCopyTimeLimit = std::chrono::hours(24 * 365);

  explicit FileUpdateTransport(std::chrono::milliseconds copyTimeLimit = kDefaultCopyTimeLimit);

  QCoro::Task<std::optional<KnownArtifactDigest>> downloadBounded(QUrl uri, QString destination,
                                                                  qint64 maximumBytes,
                                                                  UpdateProgressCallback onProgress = {},
                                                                  bool computeSha256 = false) override;

 private:
  const std::chrono::milliseconds copyTimeLimit_;
};

}  // namespace glowmere::update
