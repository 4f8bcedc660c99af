/*
 * Tests CheckEd25519Signature against the RFC 8032 vectors loaded from a JSON file. The fixture
 * loads them for each test; the tests accept the published signatures, recompute them from the
 * secret keys, and refuse altered input.
 */
#include "core/ed25519_check.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/json_parser.h"
#include "core/json_value.h"
#include "platform/sodium_runtime.h"

namespace hoistwarden {
namespace {

using Bytes = std::vector<std::uint8_t>;

// No characters are ignored and no end pointer is passed, so text that is not hex throughout fails
// the expectation, as does an odd number of digits. Empty text returns early, since an empty
// vector's data() may be null.
Bytes FromHex(const std::string& hex) {
  if (hex.empty()) {
    return {};
  }
  Bytes bytes(hex.size() / 2);
  std::size_t length = 0;
  EXPECT_EQ(sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr), 0);
  bytes.resize(length);
  return bytes;
}

std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct Rfc8032Vector {
  std::string name;
  Bytes secretKey;
  Bytes publicKey;
  std::string message;
  Bytes signature;
};

std::vector<Rfc8032Vector> LoadRfc8032Vectors() {
  std::ifstream file(GLOWMERE_TESTDATA_DIR "/release/rfc8032_ed25519.json", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const JsonValue document = ParseJson(text);
  std::vector<Rfc8032Vector> vectors;
  for (const JsonValue& item : AsJsonArray(RequireJsonMember(document, "vectors"))) {
    vectors.push_back({AsJsonString(RequireJsonMember(item, "name")),
                       FromHex(AsJsonString(RequireJsonMember(item, "secretKey"))),
                       FromHex(AsJsonString(RequireJsonMember(item, "publicKey"))),
                       AsText(FromHex(AsJsonString(RequireJsonMember(item, "message")))),
                       FromHex(AsJsonString(RequireJsonMember(item, "signature")))});
  }
  return vectors;
}

class Rfc8032Test : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the bodies may index vectors_[1]
  // and vectors_[2] without checking the size.
  void SetUp() override {
    ASSERT_TRUE(platform::InitializeSodium());
    vectors_ = LoadRfc8032Vectors();
    ASSERT_EQ(vectors_.size(), 4u);
  }
  std::vector<Rfc8032Vector> vectors_;
};

TEST_F(Rfc8032Test, PublishedSignaturesVerify) {
  for (const Rfc8032Vector& vector : vectors_) {
    SCOPED_TRACE(vector.name);
    EXPECT_TRUE(CheckEd25519Signature(vector.signature, vector.publicKey, vector.message));
  }
}

// The vectors themselves are checked against the secret keys, so a mistyped byte in the file cannot
// pass as a verification success.
TEST_F(Rfc8032Test, VectorsMatchTheirSecretKeys) {
  for (const Rfc8032Vector& vector : vectors_) {
    SCOPED_TRACE(vector.name);
    Bytes public_key(crypto_sign_PUBLICKEYBYTES);
    Bytes secret_key(crypto_sign_SECRETKEYBYTES);
    // The file's secretKey is the 32-byte seed, which libsodium expands into its longer secret
    // key. The call reads 32 bytes through the pointer and cannot see the vector's size.
    ASSERT_EQ(crypto_sign_seed_keypair(public_key.data(), secret_key.data(), vector.secretKey.data()), 0);
    EXPECT_EQ(public_key, vector.publicKey);
    Bytes signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(vector.message.data()), vector.message.size(),
                         secret_key.data());
    // Ed25519 signing is deterministic, so the signatures can be compared byte for byte.
    EXPECT_EQ(signature, vector.signature);
  }
}

TEST_F(Rfc8032Test, AnyChangedBitOrWrongLengthFails) {
  const Rfc8032Vector& vector = vectors_[2];
  // A step of 37 samples the 512 signature bits in 14 flips, 0 to 481, reaching both 32-byte
  // halves. As 37 is odd, the position within the byte varies: bit 37 is byte 4, mask 0x20.
  for (std::size_t bit = 0; bit < 8 * vector.signature.size(); bit += 37) {
    Bytes signature = vector.signature;
    signature[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(CheckEd25519Signature(signature, vector.publicKey, vector.message)) << "bit " << bit;
  }
  std::string message = vector.message;
  // Needs a vector whose message is not empty.
  message[0] ^= 0x01;
  EXPECT_FALSE(CheckEd25519Signature(vector.signature, vector.publicKey, message));
  EXPECT_FALSE(CheckEd25519Signature(vector.signature, vectors_[1].publicKey, vector.message));
  EXPECT_FALSE(CheckEd25519Signature(vector.signature, vector.publicKey, vector.message + "x"));

  // Lengths one off in each direction: a 31-byte key and a 65-byte signature whose first 64 bytes
  // are still the valid one.
  Bytes short_key(vector.publicKey.begin(), vector.publicKey.end() - 1);
  Bytes long_signature = vector.signature;
  long_signature.push_back(0);
  EXPECT_FALSE(CheckEd25519Signature(vector.signature, short_key, vector.message));
  EXPECT_FALSE(CheckEd25519Signature(long_signature, vector.publicKey, vector.message));
}

}  // namespace
}  // namespace hoistwarden
