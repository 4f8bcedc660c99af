#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "update/io/retry_pause.h"
#include "update/io/update_retry_policy.h"
#include "update/io/update_transport.h"

class QNetworkAccessManager;

namespace glowmere::update {

class HttpDownloadAttempt;

// Waits the given time; the transport waits between attempts through it.
using UpdateDelayFunction = std::function<QCoro::Task<void>(std::chrono::microseconds)>;

// Downloads http and https addresses with redirects (at most 5, never from https to http), resuming
// from a partial file that an earlier process left, retrying transport failures and the retryable
// statuses. One network access manager serves every download of the transport, on the UI thread.
class HttpUpdateTransport : public UpdateTransport {
 public:
  // 30 s without a byte ends an attempt as a time-out.
  static constexpr std::chrono::milliseconds kDefaultTransferTimeout = std::chrono::seconds(30);

  // With `totalLimit`, every download ends within that time from its call, retries included, with
  // the time-out error "Download from <uri> did not end within <ms> ms.": a server that sends a byte
  // now and then never keeps a small download running for ever. Without `delay` the pause before a
  // retry is a timer that a cancel ends.
  explicit HttpUpdateTransport(UpdateRetryPolicy policy = defaultUpdateRetryPolicy(),
                               UpdateDelayFunction delay = {},
                               std::chrono::milliseconds transferTimeout = kDefaultTransferTimeout,
                               std::optional<std::chrono::milliseconds> totalLimit = std::nullopt);
  ~HttpUpdateTransport() override;

  QCoro::Task<std::optional<KnownArtifactDigest>> downloadBounded(QUrl uri, QString destination,
                                                                  qint64 maximumBytes,
                                                                  UpdateProgressCallback onProgress = {},
                                                                  bool computeSha256 = false) override;
  void cancel() override;

 private:
  std::unique_ptr<QNetworkAccessManager> network_;
  const UpdateRetryPolicy policy_;
  const UpdateDelayFunction delay_;
  const std::unique_ptr<RetryPause> pause_;
  const std::chrono::milliseconds transferTimeout_;
  const std::optional<std::chrono::milliseconds> totalLimit_;
  bool cancelled_ = false;
  // The attempts in flight, which a cancel ends.
  std::set<HttpDownloadAttempt*> running_;
};

}  // namespace glowmere::update
