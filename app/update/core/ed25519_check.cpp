#include "update/core/ed25519_check.h"

#include <sodium.h>

namespace glowmere::update {

bool checkEd25519Signature(QByteArrayView signature, QByteArrayView publicKey,
                           QByteArrayView message) noexcept {
  // sodium_init is safe to call from several threads; one call is enough for the process.
  static const bool sodiumReady = sodium_init() >= 0;
  if (!sodiumReady || signature.size() != crypto_sign_BYTES ||
      publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
    return false;
  }
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     static_cast<unsigned long long>(message.size()),
                                     reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

}  // namespace glowmere::update
