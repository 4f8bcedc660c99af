/*
 * Wraps libsodium's detached Ed25519 verification, so that a wrong length, a failed library start
 * and a bad signature all come out as false.
 */
#include "core/ed25519_check.h"

#include <sodium.h>

#include "platform/sodium_runtime.h"

namespace hoistwarden {

bool CheckEd25519Signature(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> public_key,
                           std::string_view message) {
  static_assert(kEd25519SignatureBytes == crypto_sign_BYTES &&
                kEd25519PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
  // The library call takes signature and key as bare pointers without lengths, so both sizes must
  // be checked first.
  if (signature.size() != kEd25519SignatureBytes || public_key.size() != kEd25519PublicKeyBytes ||
      !platform::InitializeSodium()) {
    return false;
  }
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), public_key.data()) == 0;
}

}  // namespace hoistwarden
