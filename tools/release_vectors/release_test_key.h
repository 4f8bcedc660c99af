#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glowmere_tools {

using Bytes = std::vector<std::uint8_t>;

std::string Sha256Hex(std::string_view bytes);
// Padded standard base64.
std::string ToBase64(const Bytes& bytes);

// A test-only Ed25519 key derived from a fixed seed: every run derives the same key and, Ed25519
// being deterministic, the same signatures. These keys sign the vectors and, read from the key file
// given to glowmere-release, the test releases.
struct TestKey {
  Bytes publicKey;
  Bytes secretKey;
  // "release-" and 24 hex digits, the form of the app's release key ids.
  std::string id;

  explicit TestKey(std::string_view seed);
  // The signature of `message` in padded standard base64.
  std::string sign(std::string_view message) const;
};

}  // namespace glowmere_tools
