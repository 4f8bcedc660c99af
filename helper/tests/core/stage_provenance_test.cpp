#include "core/stage_provenance.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/stage_provenance_messages.h"

namespace hoistwarden::core {
namespace {

const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');
const std::string kNonce = "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b";

// A marker with one directory and one file inside it, in canonical form.
const std::string kMarker = "{\"artifactSha256\":\"" + kDigestA + "\",\"descriptorSha256\":\"" + kDigestB +
                            "\",\"entries\":[{\"kind\":\"directory\",\"length\":0,\"path\":\"bin\"},"
                            "{\"kind\":\"file\",\"length\":3,\"path\":\"bin/app\",\"sha256\":\"" +
                            kDigestA + "\"}],\"nonce\":\"" + kNonce +
                            "\",\"packageId\":\"com.example.app\",\"schemaVersion\":1}";

// The marker with its "entries" array replaced.
std::string MarkerWithEntries(const std::string& entries) {
  return "{\"artifactSha256\":\"" + kDigestA + "\",\"descriptorSha256\":\"" + kDigestB + "\",\"entries\":[" +
         entries + "],\"nonce\":\"" + kNonce + "\",\"packageId\":\"p\",\"schemaVersion\":1}";
}

std::string Dir(const std::string& path) {
  return "{\"kind\":\"directory\",\"length\":0,\"path\":\"" + path + "\"}";
}

std::string File(const std::string& path, const std::string& extra = "") {
  return "{\"kind\":\"file\",\"length\":1,\"path\":\"" + path + "\",\"sha256\":\"" + kDigestA + "\"" + extra +
         "}";
}

std::string DecodeFailure(const std::string& text) {
  try {
    DecodeStageProvenance(ParseJson(text));
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "decoded";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(StageProvenance, DecodesAndReencodesTheCanonicalMarkerByteForByte) {
  const StageProvenance provenance = DecodeStageProvenance(ParseJson(kMarker));
  EXPECT_EQ(provenance.nonce, kNonce);
  EXPECT_EQ(provenance.packageId, "com.example.app");
  EXPECT_EQ(provenance.descriptorSha256, kDigestB);
  EXPECT_EQ(provenance.artifactSha256, kDigestA);
  const std::vector<StageProvenanceEntry> expected{{"bin", "directory", 0, "", ""},
                                                   {"bin/app", "file", 3, kDigestA, ""}};
  EXPECT_EQ(provenance.entries, expected);
  EXPECT_EQ(SerializeCanonicalJson(EncodeStageProvenance(provenance)), kMarker);
}

TEST(StageProvenance, KeepsSymlinkTargetsAndEmptyEntryLists) {
  const std::string link = "{\"kind\":\"symlink\",\"length\":0,\"path\":\"current\",\"target\":\"bin/app\"}";
  const StageProvenance provenance = DecodeStageProvenance(ParseJson(MarkerWithEntries(link)));
  ASSERT_EQ(provenance.entries.size(), 1u);
  EXPECT_EQ(provenance.entries[0].target, "bin/app");
  EXPECT_EQ(SerializeCanonicalJson(EncodeStageProvenance(provenance)), MarkerWithEntries(link));
  EXPECT_TRUE(DecodeStageProvenance(ParseJson(MarkerWithEntries(""))).entries.empty());
}

TEST(StageProvenance, AnExtraKeyDecodesButDoesNotSurviveReencoding) {
  const std::string text = Replace(kMarker, "\"nonce\"", "\"extra\":1,\"nonce\"");
  EXPECT_NE(SerializeCanonicalJson(EncodeStageProvenance(DecodeStageProvenance(ParseJson(text)))), text);
}

TEST(StageProvenance, RefusesEveryBrokenRuleWithItsMessage) {
  const std::string invalidPath = "Invalid " + std::string(stage_provenance_message::kPathLabel) + ".";
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"schema 2 before anything else", "{\"schemaVersion\":2}",
       std::string(stage_provenance_message::kUnsupportedSchema)},
      {"missing nonce", Replace(kMarker, "\"nonce\"", "\"nonceX\""), "Missing JSON key: nonce"},
      {"upper-case nonce", Replace(kMarker, kNonce, "0F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B"),
       std::string(stage_provenance_message::kInvalidIdentity)},
      {"version-1 nonce", Replace(kMarker, "-4978-", "-1978-"),
       std::string(stage_provenance_message::kInvalidIdentity)},
      {"empty package id", Replace(kMarker, "com.example.app", ""),
       std::string(stage_provenance_message::kInvalidIdentity)},
      {"63-digit digest", Replace(kMarker, kDigestB, kDigestB.substr(1)),
       std::string(stage_provenance_message::kInvalidIdentity)},
      {"entries not an array", Replace(MarkerWithEntries(""), "[]", "{}"), "Expected JSON array."},
      {"prefix sorted after its extension",
       MarkerWithEntries(File("a") + "," + File("a/b") + "," + File("a-b")),
       std::string(stage_provenance_message::kEntriesNotSorted)},
      {"same path twice", MarkerWithEntries(File("a") + "," + File("a")),
       std::string(stage_provenance_message::kEntriesNotSorted)},
      {"leading slash", MarkerWithEntries(File("/a")), invalidPath},
      {"trailing slash", MarkerWithEntries(File("a/")), invalidPath},
      {"doubled slash", MarkerWithEntries(File("a//b")), invalidPath},
      {"dot component", MarkerWithEntries(File("a/./b")), invalidPath},
      {"dot-dot component", MarkerWithEntries(File("a/../b")), invalidPath},
      {"drive prefix", MarkerWithEntries(File("C:x")), invalidPath},
      {"backslash", MarkerWithEntries(File("a\\\\b")), invalidPath},
      {"empty path", MarkerWithEntries(File("")), invalidPath},
      {"link leaving the stage",
       MarkerWithEntries("{\"kind\":\"symlink\",\"length\":0,\"path\":\"l\",\"target\":\"../outside\"}"),
       "Invalid " + std::string(stage_provenance_message::kTargetLabel) + "."},
      {"file with a target", MarkerWithEntries(File("a", ",\"target\":\"b\"")),
       std::string(stage_provenance_message::kInvalidFileEntry)},
      {"file of negative length", MarkerWithEntries(Replace(File("a"), "\"length\":1", "\"length\":-1")),
       std::string(stage_provenance_message::kInvalidFileEntry)},
      {"file digest in upper case", MarkerWithEntries(Replace(File("a"), kDigestA, std::string(64, 'A'))),
       std::string(stage_provenance_message::kInvalidFileEntry)},
      {"directory of length 1", MarkerWithEntries(Replace(Dir("d"), "\"length\":0", "\"length\":1")),
       std::string(stage_provenance_message::kInvalidDirectoryEntry)},
      {"directory with a digest",
       MarkerWithEntries(Replace(Dir("d"), "}", ",\"sha256\":\"" + kDigestA + "\"}")),
       std::string(stage_provenance_message::kInvalidDirectoryEntry)},
      {"symlink of length 4",
       MarkerWithEntries("{\"kind\":\"symlink\",\"length\":4,\"path\":\"l\",\"target\":\"a\"}"),
       std::string(stage_provenance_message::kInvalidSymlinkEntry)},
      {"hard link", MarkerWithEntries("{\"kind\":\"hardlink\",\"length\":0,\"path\":\"h\"}"),
       std::string(stage_provenance_message::kUnsupportedEntry)},
      {"length as a string", MarkerWithEntries(Replace(File("a"), "\"length\":1", "\"length\":\"1\"")),
       "Expected JSON integer."},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeFailure(row.text), row.message);
  }
}

TEST(StageProvenance, AcceptsAPrefixBeforeItsExtensions) {
  const StageProvenance provenance =
      DecodeStageProvenance(ParseJson(MarkerWithEntries(File("a") + "," + File("a-b") + "," + File("a/b"))));
  EXPECT_EQ(provenance.entries.size(), 3u);
}

}  // namespace
}  // namespace hoistwarden::core
