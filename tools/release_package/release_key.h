#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace glowmere_tools {

// The release-signing key: an Ed25519 key made from the 32-byte seed of a key file (the seed in padded
// standard base64 on one line). Its id is "release-" and the first 24 hex digits of the SHA-256 of the
// public key, the form the application's key table uses.
class ReleaseKey {
 public:
  static ReleaseKey FromFile(const std::filesystem::path& file);

  const std::string& id() const { return id_; }
  // The public key in padded standard base64.
  std::string publicKeyBase64() const;
  // The signature of `message` in padded standard base64.
  std::string sign(std::string_view message) const;

 private:
  ReleaseKey() = default;

  std::array<unsigned char, 32> publicKey_{};
  std::array<unsigned char, 64> secretKey_{};
  std::string id_;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace glowmere_tools
