/*
 * Decides whether a release index or a release descriptor carries a valid Ed25519 signature from a
 * known key. Both verifiers pass their signature block, their key map and a callback for the
 * signed bytes to verifyBlock, which does all the checking and answers only true or false.
 */
#include "update/core/release_signature_verifiers.h"

#include <exception>
#include <functional>
#include <utility>

#include "update/core/ed25519_check.h"
#include "update/core/release_base64.h"

namespace glowmere::update {

namespace {

// The steps both verifiers share. `signingBytes` is only computed once the block passed the cheap
// checks; a failure computing it (out of memory) is a signature that does not verify.
bool verifyBlock(const std::optional<ReleaseSignature>& signature, const ReleasePublicKeys& keys,
                 const std::function<QByteArray()>& signingBytes) noexcept {
  // The function is noexcept, so an exception leaving it would end the program; the catch below
  // turns it into false.
  try {
    if (!signature || signature->algorithm != QLatin1String("ed25519")) {
      return false;
    }
    // The map holds trimmed ids, so the id must be trimmed here to match.
    const QString keyId = signature->publicKeyId.trimmed();
    const QString value = signature->value.trimmed();
    if (keyId.isEmpty() || value.isEmpty()) {
      return false;
    }
    const QString* key = keys.find(keyId);
    if (key == nullptr || key->isEmpty()) {
      return false;
    }
    // Either base64 alphabet is accepted here, although the key map check admits only the standard
    // one for keys.
    const std::optional<QByteArray> publicKey = decodePaddedBase64(*key, Base64Alphabets::StandardOrUrlSafe);
    const std::optional<QByteArray> signatureBytes =
        decodePaddedBase64(value, Base64Alphabets::StandardOrUrlSafe);
    // Ed25519 fixes these sizes: 64 bytes for a signature, 32 for a public key.
    if (!publicKey || !signatureBytes || signatureBytes->size() != 64 || publicKey->size() != 32) {
      return false;
    }
    return checkEd25519Signature(*signatureBytes, *publicKey, signingBytes());
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

Ed25519ReleaseIndexSignatureVerifier::Ed25519ReleaseIndexSignatureVerifier(ReleasePublicKeys keys)
    : keys_(std::move(keys)) {}

bool Ed25519ReleaseIndexSignatureVerifier::verify(const ReleaseIndex& index) const noexcept {
  return verifyBlock(index.signature, keys_, [&] { return index.canonicalSignatureBytes(); });
}

Ed25519ReleaseSignatureVerifier::Ed25519ReleaseSignatureVerifier(ReleasePublicKeys keys)
    : keys_(std::move(keys)) {}

bool Ed25519ReleaseSignatureVerifier::verify(const ReleaseDescriptor& descriptor,
                                             const std::optional<QByteArray>& signingBytes) const noexcept {
  // Bytes given by the caller win; the descriptor's own form is computed only without them.
  return verifyBlock(descriptor.signature, keys_,
                     [&] { return signingBytes ? *signingBytes : descriptor.canonicalSignatureBytes(); });
}

}  // namespace glowmere::update
