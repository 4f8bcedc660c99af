/*
 * Replays stored release vectors through the descriptor parser, the canonical serializers and the
 * signature check. The fixture loads the manifest and its decoded keys before each test; the tests
 * then compare the files of a case folder byte for byte with what the code computes. File reads
 * give an optional, so an absent file never equals a computed text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/base64_strict.h"
#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/release_descriptor.h"
#include "core/release_descriptor_signing.h"
#include "core/sha256_hasher.h"
#include "error_message_capture.h"

namespace hoistwarden {
namespace {

const std::string kVectorDir = GLOWMERE_TESTDATA_DIR "/release/";

// Binary mode keeps line endings as stored, which the digests depend on. A file that cannot be
// opened gives nullopt, while an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Sha256Hex(std::string_view bytes) {
  return core::Sha256Hex<std::runtime_error>(bytes, core::Sha256FailureMessages::Uniform("SHA-256 failed"));
}

class ReleaseVectorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> text = ReadFile(kVectorDir + "manifest.json");
    ASSERT_TRUE(text.has_value());
    manifest_ = ParseJson(*text);
    // The manifest must itself be canonical: a byte the canonical writer would not emit fails
    // setup, and the test body is then not run.
    ASSERT_EQ(SerializeCanonicalJson(manifest_), *text);
    for (const auto& [id, key] : AsJsonObject(RequireJsonMember(manifest_, "keys"))) {
      keys_[id] = DecodeBase64Strict(AsJsonString(key));
    }
  }

  JsonValue manifest_;
  ReleasePublicKeyMap keys_;
};

TEST_F(ReleaseVectorsTest, EveryCaseReadsAndVerifiesAsTheManifestSays) {
  const JsonArray& cases = AsJsonArray(RequireJsonMember(manifest_, "cases"));
  // A manifest with a shortened list would otherwise let the loop below pass while checking little
  // or nothing.
  ASSERT_GE(cases.size(), 10u);
  for (const JsonValue& vector : cases) {
    const std::string name = AsJsonString(RequireJsonMember(vector, "name"));
    SCOPED_TRACE(name);
    const std::string folder = kVectorDir + name + "/";
    const JsonValue& expect = RequireJsonMember(vector, "expect");
    const std::optional<std::string> release = ReadFile(folder + "release.json");
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(ReadFile(folder + "release.sha256"), Sha256Hex(*release));
    const std::optional<std::string> public_key = ReadFile(folder + "public_key.b64");
    ASSERT_TRUE(public_key.has_value());
    // Each case folder repeats the key of the map's first entry, so the manifest must list at
    // least one key.
    EXPECT_EQ(DecodeBase64Strict(*public_key), keys_.begin()->second);

    // A rejected text yields no descriptor, so the case ends once the parser's exact message has
    // matched.
    if (AsJsonString(RequireJsonMember(expect, "read")) == "rejected") {
      EXPECT_EQ(testing_support::JsonErrorMessage([&] { ParseReleaseDescriptor(*release); }),
                AsJsonString(RequireJsonMember(expect, "readError")));
      continue;
    }
    const ReleaseDescriptor descriptor = ParseReleaseDescriptor(*release);
    const std::string normalized = SerializeCanonicalJson(descriptor.normalizedJson);
    const std::string signing = SerializeReleaseDescriptor(descriptor);
    EXPECT_EQ(ReadFile(folder + "normalized.json"), normalized);
    EXPECT_EQ(ReadFile(folder + "normalized.sha256"), Sha256Hex(normalized));
    EXPECT_EQ(ReadFile(folder + "signing.json"), signing);
    EXPECT_EQ(ReadFile(folder + "signing.sha256"), Sha256Hex(signing));
    // An unsigned descriptor must have no signature.b64 in its folder: both sides are then nullopt
    // and compare equal.
    EXPECT_EQ(ReadFile(folder + "signature.b64"),
              descriptor.signature ? std::optional(descriptor.signature->value) : std::nullopt);
    // A text may parse and still differ from its normalized form; the manifest says which is
    // expected.
    EXPECT_EQ(normalized == *release, AsJsonBool(RequireJsonMember(expect, "stagedTextIsNormalized")));
    EXPECT_EQ(descriptor.verifySignature(keys_),
              AsJsonString(RequireJsonMember(expect, "signature")) == "valid");
  }
}

// A normalized staged text is the signing form with the signature's value filled in: emptying the
// value in the staged bytes gives the signing bytes exactly.
TEST_F(ReleaseVectorsTest, StagedTextIsTheSigningFormWithItsValue) {
  const std::string folder = kVectorDir + "zip-minimal/";
  std::string staged = ReadFile(folder + "release.json").value();
  const std::string value = ReadFile(folder + "signature.b64").value();
  // The value must occur in the staged text: find would otherwise return npos, and replace would
  // throw std::out_of_range.
  staged.replace(staged.find(value), value.size(), "");
  EXPECT_EQ(staged, ReadFile(folder + "signing.json"));
}

}  // namespace
}  // namespace hoistwarden
