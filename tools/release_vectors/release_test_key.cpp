/*
 * Derives Ed25519 key pairs from seed text and turns digests, keys and signatures into text; a
 * key's id is cut from the digest of its own public key, so it follows from the seed alone.
 */
#include "release_vectors/release_test_key.h"

#include <sodium.h>

#include <stdexcept>

#include "core/sha256_hasher.h"

namespace glowmere_tools {

std::string Sha256Hex(std::string_view bytes) {
  return hoistwarden::core::Sha256Hex<std::runtime_error>(
      bytes, hoistwarden::core::Sha256FailureMessages::Uniform("release vector SHA-256 failed"));
}

std::string ToBase64(const Bytes& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating zero, which is dropped here: a 64-byte signature
  // gives 89, then 88 characters.
  text.pop_back();
  return text;
}

TestKey::TestKey(std::string_view seed)
    : publicKey(crypto_sign_PUBLICKEYBYTES), secretKey(crypto_sign_SECRETKEYBYTES) {
  static_assert(crypto_sign_SEEDBYTES == 32);
  // The length is tested first because the seed call reads 32 bytes whatever the size of the view.
  if (seed.size() != crypto_sign_SEEDBYTES ||
      crypto_sign_seed_keypair(publicKey.data(), secretKey.data(),
                               reinterpret_cast<const unsigned char*>(seed.data())) != 0) {
    throw std::runtime_error("cannot derive a test key");
  }
  id = "release-" +
       Sha256Hex({reinterpret_cast<const char*>(publicKey.data()), publicKey.size()}).substr(0, 24);
}

std::string TestKey::sign(std::string_view message) const {
  Bytes signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secretKey.data());
  return ToBase64(signature);
}

}  // namespace glowmere_tools
