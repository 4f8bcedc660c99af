/*
 * Checks a release descriptor and then the artifact file it describes, throwing at the first check
 * that fails and returning normally otherwise. verifyDescriptor needs no file; verifyArtifactFile
 * opens the path once and takes length and identity from that descriptor, which it also hands to
 * the digester. A path that is replaced midway therefore cannot mix two files in one run. The
 * cheap checks come first and hashing last.
 */
#include "update/core/artifact_verifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <utility>

#include "update/core/release_url.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace artifact_message {

QString lengthMismatch(std::int64_t expected, std::int64_t actual) {
  return QStringLiteral("Artifact length mismatch: expected %1, got %2").arg(expected).arg(actual);
}

QString digestMismatch(const QString& expected, const QString& actual) {
  return QStringLiteral("Artifact SHA-256 mismatch: expected %1, got %2").arg(expected, actual);
}

}  // namespace artifact_message

namespace {

// Closes the descriptor when the verification ends, whichever way.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int fd) : fd_(fd) {}
  ~ScopedDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  // A copy would close the same number twice, and the second close could hit a descriptor opened
  // in between.
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void verifyArtifactUrl(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http") &&
      scheme != QLatin1String("file")) {
    throw UpdateUnsupportedError(artifact_message::kUnsupportedSchemePrefix + scheme);
  }
  if (scheme != QLatin1String("file") && url.host().isEmpty()) {
    throw UpdateFormatError(artifact_message::kNotExactPrefix + writeReleaseUrl(url));
  }
}

ArtifactVerificationPolicy ArtifactVerificationPolicy::requireEd25519Signature(
    const ReleasePublicKeyEntries& keys) {
  // The keys are normalized while the policy is being built, so a bad entry throws before a policy
  // exists. Copies of the policy share the one const verifier.
  return {true, std::make_shared<const Ed25519ReleaseSignatureVerifier>(normalizeReleasePublicKeys(keys))};
}

ArtifactVerifier::ArtifactVerifier(ArtifactVerificationPolicy policy, FileDigester digester)
    : policy_(std::move(policy)), digester_(std::move(digester)) {}

void ArtifactVerifier::verifyDescriptor(const ReleaseDescriptor& descriptor) const {
  descriptor.validate();
  verifyArtifactUrl(descriptor.artifact.url);
  if (!policy_.requireSignature) {
    return;
  }
  // A missing signature and one made only of white space get the same error.
  if (!descriptor.signature || descriptor.signature->value.trimmed().isEmpty()) {
    throw UpdateStateError(artifact_message::kSignatureRequired);
  }
  if (descriptor.signature->algorithm != QLatin1String("ed25519")) {
    throw UpdateStateError(artifact_message::kUnsupportedAlgorithmPrefix + descriptor.signature->algorithm);
  }
  // signatureVerifier must be set whenever requireSignature is true; requireEd25519Signature sets
  // both together.
  if (!policy_.signatureVerifier->verify(descriptor, descriptor.canonicalSignatureBytes())) {
    throw UpdateStateError(artifact_message::kSignatureFailed);
  }
}

// The parameters are taken by value because they are used again after the co_await, when a
// caller's temporaries could already be gone.
QCoro::Task<void> ArtifactVerifier::verifyArtifactFile(ReleaseArtifact artifact, QString path,
                                                       std::optional<KnownArtifactDigest> knownDigest) const {
  verifyArtifactUrl(artifact.url);
  // Lives in the coroutine frame, so the file stays open across the co_await and is closed on
  // return, on a throw, or when the frame is destroyed.
  const ScopedDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    throw UpdateFileSystemError::fromErrno(QStringLiteral("Cannot open artifact file"), errno, path);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    throw UpdateFileSystemError::fromErrno(QStringLiteral("Cannot retrieve length of artifact file"), errno,
                                           path);
  }
  if (status.st_size != artifact.length) {
    throw UpdateFileSystemError(artifact_message::lengthMismatch(artifact.length, status.st_size), path);
  }
  QString digest;
  // The identity comes from the open file itself. If the size, modification time, device or inode
  // differs from the recorded one, the known digest is ignored and the file is hashed.
  if (knownDigest && knownDigest->identity == ArtifactFileIdentity::of(status)) {
    digest = knownDigest->sha256;
  } else {
    digest = co_await digester_(file.get(), path);
  }
  // A known digest passes through this comparison too. It is exact, letter case included.
  if (digest != artifact.sha256) {
    throw UpdateFileSystemError(artifact_message::digestMismatch(artifact.sha256, digest), path);
  }
}

}  // namespace glowmere::update
