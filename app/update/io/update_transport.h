#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "update/core/artifact_file_digest.h"

namespace glowmere::update {

// Called on the UI thread after every chunk is on disk: the bytes now in the partial file (resumed
// bytes included) and the expected total when it is known.
using UpdateProgressCallback = std::function<void(qint64 receivedBytes, std::optional<qint64> totalBytes)>;

// Copies one remote or local resource into one local file under a hard byte cap.
class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;

  // Completes when `destination` holds the whole resource, never having written more than
  // `maximumBytes`; on failure neither the partial file nor, after a cap error, the destination
  // remains. With `computeSha256` the result is the SHA-256 of the destination's bytes, hashed as
  // they were written, with the identity the file had when the last byte was written; otherwise
  // nothing.
  virtual QCoro::Task<std::optional<KnownArtifactDigest>> downloadBounded(
      QUrl uri, QString destination, qint64 maximumBytes, UpdateProgressCallback onProgress = {},
      bool computeSha256 = false) = 0;

  // Ends the downloads in flight with the state error "The update was cancelled.", never retried,
  // and refuses later ones, so that nothing awaits a transfer past the application's quit. A
  // transport whose copies end by themselves has nothing to end.
  virtual void cancel() {}
};

}  // namespace glowmere::update
