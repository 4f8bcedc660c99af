/*
 * Checks that a release descriptor's Ed25519 signature covers its normalized content and that
 * verification fails once content, signature or key differs. The fixture derives a fixed key pair,
 * signs the descriptor's signing text and parses the signed result again, so the tests work on a
 * descriptor that has gone through the real reader. The refusal table then changes copies of that
 * descriptor, or the key map passed to it, one thing at a time.
 */
#include "core/release_descriptor_signing.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base64_strict.h"
#include "core/release_descriptor.h"
#include "platform/sodium_runtime.h"
#include "release_descriptor_fixture.h"

namespace hoistwarden {
namespace {

using testing_support::BaseDescriptorMembers;
using testing_support::DescriptorText;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kKeyId = "test-release-key";

// The length from sodium includes the terminating NUL, which pop_back removes. A 64-byte signature
// gives 89, so the returned text has 88 characters.
std::string ToBase64(const Bytes& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

class DescriptorSignatureTest : public ::testing::Test {
 protected:
  // Sodium has to be initialized before the key functions are used. The constant seed yields the
  // same key pair on each run, and a failed ASSERT here keeps the test body from running with
  // unusable keys.
  void SetUp() override {
    ASSERT_TRUE(platform::InitializeSodium());
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    seed.fill(7);
    ASSERT_EQ(crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data()), 0);
    keys_[kKeyId] = public_key_;
  }

  Bytes Sign(const std::string& message) const {
    Bytes signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key_.data());
    return signature;
  }

  // The base descriptor signed under kKeyId, read back from its canonical text.
  ReleaseDescriptor SignedDescriptor(JsonObject members = BaseDescriptorMembers()) const {
    // The signature member must exist before signing, because its algorithm and key id are part of
    // the signed text. Its value is left empty as it isn't known yet.
    members.insert_or_assign("signature", MakeJsonObject({{"algorithm", MakeJsonString("ed25519")},
                                                          {"publicKeyId", MakeJsonString(kKeyId)},
                                                          {"value", MakeJsonString("")}}));
    ReleaseDescriptor unsigned_form = ParseReleaseDescriptor(DescriptorText(members));
    unsigned_form.signature->value = ToBase64(Sign(SerializeReleaseDescriptor(unsigned_form)));
    // Passing false keeps the signature value in the JSON. With the value blanked, as in the
    // signing form, the parsed result could not verify.
    return ParseReleaseDescriptor(SerializeCanonicalJson(BuildReleaseDescriptorJson(unsigned_form, false)));
  }

  Bytes public_key_ = Bytes(crypto_sign_PUBLICKEYBYTES);
  Bytes secret_key_ = Bytes(crypto_sign_SECRETKEYBYTES);
  ReleasePublicKeyMap keys_;
};

TEST_F(DescriptorSignatureTest, SigningFormIsTheNormalizedTextWithAnEmptySignatureValue) {
  const ReleaseDescriptor descriptor = SignedDescriptor();
  std::string expected = SerializeCanonicalJson(descriptor.normalizedJson);
  const std::string value = descriptor.signature->value;
  // Cuts the base64 text out and leaves the quotes around it, so the member becomes "value":"" and
  // is not dropped.
  expected.replace(expected.find(value), value.size(), "");
  EXPECT_EQ(SerializeReleaseDescriptor(descriptor), expected);
  EXPECT_TRUE(descriptor.verifySignature(keys_));
}

TEST_F(DescriptorSignatureTest, OmittedChannelSignsLikeStable) {
  JsonObject without_channel = BaseDescriptorMembers();
  // Parsing fills in "stable" for the absent channel before the signing text is built, so both
  // descriptors sign identical bytes.
  without_channel.erase("channel");
  EXPECT_EQ(SerializeReleaseDescriptor(SignedDescriptor(without_channel)),
            SerializeReleaseDescriptor(SignedDescriptor()));
  EXPECT_TRUE(SignedDescriptor(without_channel).verifySignature(keys_));
}

TEST_F(DescriptorSignatureTest, EveryOtherCaseIsFalse) {
  const ReleaseDescriptor good = SignedDescriptor();
  const Bytes good_signature = DecodeBase64Strict(good.signature->value);
  struct Row {
    const char* name;
    ReleaseDescriptor descriptor;
    ReleasePublicKeyMap keys;
  };
  // Changes struct fields on a copy and leaves its normalizedJson as it was. The rows that alter
  // channel, length, build or install therefore also prove that verification rebuilds the text
  // from the fields.
  auto with = [&good](auto change) {
    ReleaseDescriptor descriptor = good;
    change(descriptor);
    return descriptor;
  };
  // Files the replacement key under the id the descriptor names, so the lookup succeeds and the
  // key itself decides the result.
  auto keys_with = [this](Bytes key) {
    ReleasePublicKeyMap keys;
    keys[kKeyId] = std::move(key);
    return keys;
  };
  Bytes short_key(public_key_.begin(), public_key_.end() - 1);
  Bytes long_key = public_key_;
  long_key.push_back(0);
  Bytes other_key(crypto_sign_PUBLICKEYBYTES);
  Bytes other_secret(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(other_key.data(), other_secret.data());
  const std::string b64 = good.signature->value;
  // The same 64 bytes with a set bit under the padding: a lenient decoder would accept it.
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string padding_bits = b64;
  // 64 bytes are 21 groups of three plus one byte, so the text ends in two characters and "==".
  // The character at index 85 (88 - 3) holds two data bits and four bits that must be zero.
  // Setting the lowest turns 'Q' (16) into 'R' (17) without changing the decoded byte.
  padding_bits[b64.size() - 3] = kAlphabet[kAlphabet.find(b64[b64.size() - 3]) | 1];
  Bytes flipped = good_signature;
  // Flips one bit, so the signature keeps its valid length and encoding and fails in the
  // cryptographic check.
  flipped[10] ^= 0x20;
  Bytes extended = good_signature;
  extended.push_back(0);

  // Malformed keys and values must give false and not an exception, which would fail the test. The
  // "added build" row sets 0 to show that a present zero is signed differently from an absent
  // build number.
  const Row rows[] = {
      {"no signature", with([](ReleaseDescriptor& d) { d.signature.reset(); }), keys_},
      {"capital algorithm", with([](ReleaseDescriptor& d) { d.signature->algorithm = "Ed25519"; }), keys_},
      {"unknown key id", with([](ReleaseDescriptor& d) { d.signature->publicKeyId = "other"; }), keys_},
      {"31-byte key", good, keys_with(short_key)},
      {"33-byte key", good, keys_with(long_key)},
      {"other key", good, keys_with(other_key)},
      {"no keys", good, {}},
      {"empty value", with([](ReleaseDescriptor& d) { d.signature->value.clear(); }), keys_},
      {"63 bytes", with([&](ReleaseDescriptor& d) { d.signature->value = ToBase64(Bytes(63, 1)); }), keys_},
      {"65 bytes", with([&](ReleaseDescriptor& d) { d.signature->value = ToBase64(extended); }), keys_},
      {"padding bits", with([&](ReleaseDescriptor& d) { d.signature->value = padding_bits; }), keys_},
      {"line break", with([&](ReleaseDescriptor& d) { d.signature->value = b64 + "\n"; }), keys_},
      {"other signature", with([&](ReleaseDescriptor& d) { d.signature->value = ToBase64(flipped); }), keys_},
      {"changed channel", with([](ReleaseDescriptor& d) { d.channel = "Stable"; }), keys_},
      {"changed length", with([](ReleaseDescriptor& d) { d.artifact.length += 1; }), keys_},
      {"added build", with([](ReleaseDescriptor& d) { d.buildNumber = 0; }), keys_},
      {"changed install", with([](ReleaseDescriptor& d) { d.install = ParseJson(R"({"strategy":"x"})"); }),
       keys_},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.descriptor.verifySignature(row.keys));
  }
}

}  // namespace
}  // namespace hoistwarden
