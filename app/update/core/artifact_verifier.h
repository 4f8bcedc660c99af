#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "update/core/artifact_file_digest.h"
#include "update/core/release_descriptor.h"
#include "update/core/release_public_keys.h"
#include "update/core/release_signature_verifiers.h"

namespace glowmere::update {

namespace artifact_message {
inline const QString kUnsupportedSchemePrefix = QStringLiteral("Unsupported update URL scheme: ");
inline const QString kNotExactPrefix = QStringLiteral("Artifact URL must be exact and absolute: ");
inline const QString kSignatureRequired =
    QStringLiteral("release.json signature is required in production mode.");
inline const QString kUnsupportedAlgorithmPrefix =
    QStringLiteral("Unsupported release.json signature algorithm: ");
inline const QString kSignatureFailed = QStringLiteral("release.json signature verification failed.");
// "Artifact length mismatch: expected <declared>, got <actual>"
QString lengthMismatch(std::int64_t expected, std::int64_t actual);
// "Artifact SHA-256 mismatch: expected <declared>, got <computed>"
QString digestMismatch(const QString& expected, const QString& actual);
}  // namespace artifact_message

// Fails with an unsupported error for a scheme other than "https", "http" and "file", and with a
// format error for an http(s) address without a host.
void verifyArtifactUrl(const QUrl& url);

// What the artifact verifier requires of a descriptor.
struct ArtifactVerificationPolicy {
  bool requireSignature = true;
  std::shared_ptr<const Ed25519ReleaseSignatureVerifier> signatureVerifier;

  // The one policy the system uses: the key map is checked (its format error fails here) and every
  // descriptor must carry a good Ed25519 signature under it.
  static ArtifactVerificationPolicy requireEd25519Signature(const ReleasePublicKeyEntries& keys);
};

// The checks between the release server and the disk: the descriptor before any artifact is
// fetched, the artifact file after. Keeps no state between calls.
class ArtifactVerifier {
 public:
  // Hashes an open file; a seam for tests, the worker-thread digest by default.
  using FileDigester = std::function<QCoro::Task<QString>(int fd, QString path)>;

  explicit ArtifactVerifier(ArtifactVerificationPolicy policy, FileDigester digester = digestFileOnWorker);

  // Validation, the artifact address, then the required signature. Fails with a format,
  // unsupported or state error.
  void verifyDescriptor(const ReleaseDescriptor& descriptor) const;

  // The file at `path` must have exactly the artifact's length (checked first, from the file's
  // status, so a wrong-sized file is never hashed) and its SHA-256. A known digest stands in for
  // hashing while the file's identity is the one recorded with it. Reads the file, never changes
  // it. Fails with an unsupported, format or file error. The verifier must outlive the task.
  QCoro::Task<void> verifyArtifactFile(ReleaseArtifact artifact, QString path,
                                       std::optional<KnownArtifactDigest> knownDigest = std::nullopt) const;

 private:
  ArtifactVerificationPolicy policy_;
  FileDigester digester_;
};

}  // namespace glowmere::update
