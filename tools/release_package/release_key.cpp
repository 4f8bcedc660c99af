#include "release_package/release_key.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/sha256_hasher.h"

namespace glowmere_tools {

namespace {

std::string ToBase64(const unsigned char* bytes, std::size_t size) {
  std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  return hoistwarden::core::Sha256Hex<std::runtime_error>(
      bytes, hoistwarden::core::Sha256FailureMessages::Uniform("SHA-256 failed"));
}

ReleaseKey ReleaseKey::FromFile(const std::filesystem::path& file) {
  if (sodium_init() < 0) {
    throw std::runtime_error("libsodium cannot start");
  }
  std::ifstream in(file, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.eof() && !in) {
    throw std::runtime_error("cannot read the release key " + file.string());
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  std::size_t seedLength = 0;
  if (sodium_base642bin(seed.data(), seed.size(), text.data(), text.size(), nullptr, &seedLength, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      seedLength != seed.size()) {
    throw std::runtime_error("the release key " + file.string() + " is not a 32-byte seed in base64");
  }
  ReleaseKey key;
  crypto_sign_seed_keypair(key.publicKey_.data(), key.secretKey_.data(), seed.data());
  sodium_memzero(seed.data(), seed.size());
  key.id_ =
      "release-" +
      Sha256Hex({reinterpret_cast<const char*>(key.publicKey_.data()), key.publicKey_.size()}).substr(0, 24);
  return key;
}

std::string ReleaseKey::publicKeyBase64() const {
  return ToBase64(publicKey_.data(), publicKey_.size());
}

std::string ReleaseKey::sign(std::string_view message) const {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secretKey_.data());
  return ToBase64(signature.data(), signature.size());
}

}  // namespace glowmere_tools
