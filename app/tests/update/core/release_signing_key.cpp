/*
 * Derives an Ed25519 key pair from a seed with libsodium and signs test documents with it. The two
 * shared keys are built on first use from fixed seeds and then live until the program ends.
 */
#include "release_signing_key.h"

#include <sodium.h>

#include <stdexcept>

#include "update/core/sha256_hasher.h"

namespace glowmere::update::testing_support {

ReleaseSigningKey::ReleaseSigningKey(QByteArray seed)
    : publicKey_(crypto_sign_PUBLICKEYBYTES, '\0'), secretKey_(crypto_sign_SECRETKEYBYTES, '\0') {
  // The order matters: libsodium must be initialised before use, and the derivation reads 32 bytes
  // of seed without being told its length. A result of 1 from sodium_init means it was already
  // initialised, so only negative values fail.
  if (sodium_init() < 0 || seed.size() != crypto_sign_SEEDBYTES ||
      crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey_.data()),
                               reinterpret_cast<unsigned char*>(secretKey_.data()),
                               reinterpret_cast<const unsigned char*>(seed.constData())) != 0) {
    throw std::runtime_error("cannot derive a test signing key");
  }
  // The id depends on the raw public key, so it can only be set after the derivation.
  id_ = QStringLiteral("release-") + Sha256Hasher::hexOf(publicKey_).left(24);
}

QString ReleaseSigningKey::sign(const QByteArray& message) const {
  QByteArray signature(crypto_sign_BYTES, '\0');
  // The length output may be null because a detached signature always has 64 bytes.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()),
                       reinterpret_cast<const unsigned char*>(secretKey_.constData()));
  return QString::fromLatin1(signature.toBase64());
}

const ReleaseSigningKey& releaseTestKey() {
  static const ReleaseSigningKey key(QByteArrayLiteral("update-client-unit-test-key-one!"));
  return key;
}

const ReleaseSigningKey& otherTestKey() {
  static const ReleaseSigningKey key(QByteArrayLiteral("update-client-unit-test-key-two!"));
  return key;
}

}  // namespace glowmere::update::testing_support
