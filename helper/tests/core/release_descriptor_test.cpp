/*
 * Checks how descriptor JSON text becomes a ReleaseDescriptor: which faults are refused and with
 * what message, and what the normalized form looks like. Most tests take the fixture's base
 * descriptor, alter members, parse the text and compare either the caught error message or the
 * canonical text of normalizedJson. Comparing whole canonical strings also catches members that
 * should have been dropped or defaulted. The last test covers the split between the install
 * section as written and the one that takes effect.
 */
#include "core/release_descriptor.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/release_descriptor_messages.h"
#include "error_message_capture.h"
#include "release_descriptor_fixture.h"

namespace hoistwarden {
namespace {

namespace msg = descriptor_message;
using testing_support::BaseDescriptorMembers;
using testing_support::DescriptorText;
using testing_support::DescriptorWith;
using testing_support::DescriptorWithout;
using testing_support::JsonErrorMessage;
using testing_support::kArtifactSha256;

// Builds the message expected when a required string is empty or blank: the shared prefix followed
// by the bare key. Nested keys carry no path, so an empty artifact kind is reported as "kind".
std::string Empty(std::string_view key) {
  return std::string(msg::kEmptyStringPrefix) + std::string(key);
}

std::string Missing(std::string_view key) {
  return std::string(json_message::kMissingKeyPrefix) + std::string(key);
}

// Pastes the arguments into the JSON without escaping, so they must not contain quotes or
// backslashes. The length goes in unquoted, which lets a row pass "-1" as a number.
std::string Artifact(std::string_view kind, std::string_view url, std::string_view sha256,
                     std::string_view length) {
  return R"({"kind":")" + std::string(kind) + R"(","url":")" + std::string(url) + R"(","sha256":")" +
         std::string(sha256) + R"(","length":)" + std::string(length) + "}";
}

// Wraps a single delta entry in an array, since deltaArtifacts must be a list. As in Artifact,
// nothing is escaped and the length is raw JSON.
std::string Delta(std::string_view from, std::string_view kind, std::string_view url, std::string_view sha256,
                  std::string_view length) {
  return R"([{"fromVersion":")" + std::string(from) + R"(","kind":")" + std::string(kind) + R"(","url":")" +
         std::string(url) + R"(","sha256":")" + std::string(sha256) + R"(","length":)" + std::string(length) +
         "}]";
}

std::string NormalizedText(const std::string& text) {
  return SerializeCanonicalJson(ParseReleaseDescriptor(text).normalizedJson);
}

TEST(ReleaseDescriptor, BaseDescriptorIsItsOwnNormalizedForm) {
  const std::string text = DescriptorText(BaseDescriptorMembers());
  const ReleaseDescriptor descriptor = ParseReleaseDescriptor(text);
  // Holds because the base already has the default channel, trimmed strings and an instant with
  // milliseconds. Other tests rely on this when they use the base text as their expected
  // normalized form.
  EXPECT_EQ(SerializeCanonicalJson(descriptor.normalizedJson), text);
  EXPECT_EQ(descriptor.schemaVersion, 3);
  EXPECT_EQ(descriptor.artifact.kind, "zip");
  EXPECT_EQ(descriptor.artifact.length, 1048576);
  // An absent build number stays distinct from 0, which is a valid value.
  EXPECT_FALSE(descriptor.buildNumber.has_value());
  EXPECT_FALSE(descriptor.signature.has_value());
  EXPECT_TRUE(descriptor.minimumOS.empty());
  EXPECT_TRUE(descriptor.deltaArtifacts.empty());
}

TEST(ReleaseDescriptor, RefusesEachFaultWithItsMessage) {
  // Has the right length and valid hex digits, so the letter case is the sole reason for refusal.
  const std::string upper_sha(64, 'A');
  struct Row {
    const char* name;
    std::string text;
    std::string message;
  };
  // Each row has one fault, so its message can't come from another rule. "a:" is the shortest URL
  // used here that is accepted: something must stand before the colon, so ":x" fails, and
  // "/files/a.zip" has no colon at all. An empty URL is caught earlier by the empty-string rule,
  // for deltas too. "2023-02-29" fails as 2023 is no leap year, while the month "0a" yields the
  // version component message, because a malformed number is reported the same way in both places.
  const Row rows[] = {
      {"not json", "{", std::string(json_message::kKeysMustBeStrings)},
      {"root array", "[]", std::string(json_message::kExpectedObject)},
      {"no schema", DescriptorWithout("schemaVersion"), Missing("schemaVersion")},
      {"schema 2", DescriptorWith("schemaVersion", "2"), std::string(msg::kSchema)},
      {"schema text", DescriptorWith("schemaVersion", R"("3")"), std::string(json_message::kExpectedInteger)},
      {"blank package", DescriptorWith("packageId", R"("  ")"), Empty("packageId")},
      {"blank app name", DescriptorWith("appName", R"(" \t ")"), Empty("appName")},
      {"empty app name", DescriptorWith("appName", R"("")"), Empty("appName")},
      {"no version", DescriptorWithout("version"), Missing("version")},
      {"bad version", DescriptorWith("version", R"("1.4")"), std::string(msg::kVersionComponents)},
      {"negative build", DescriptorWith("buildNumber", "-1"), std::string(msg::kNegativeBuild)},
      {"build text", DescriptorWith("buildNumber", R"("7")"), std::string(json_message::kExpectedInteger)},
      {"blank platform", DescriptorWith("platform", R"(" ")"), Empty("platform")},
      {"empty channel", DescriptorWith("channel", R"("")"), Empty("channel")},
      {"blank channel", DescriptorWith("channel", R"("  ")"), Empty("channel")},
      {"channel kind", DescriptorWith("channel", "1"), std::string(json_message::kExpectedString)},
      {"no artifact", DescriptorWithout("artifact"), Missing("artifact")},
      {"kind ZIP", DescriptorWith("artifact", Artifact("ZIP", "a:", kArtifactSha256, "0")),
       std::string(msg::kArtifactKindPrefix) + "ZIP"},
      {"empty kind", DescriptorWith("artifact", Artifact("", "a:", kArtifactSha256, "0")), Empty("kind")},
      {"empty url", DescriptorWith("artifact", Artifact("zip", "", kArtifactSha256, "0")), Empty("url")},
      {"relative url", DescriptorWith("artifact", Artifact("zip", "/files/a.zip", kArtifactSha256, "0")),
       std::string(msg::kArtifactUrl)},
      {"colon first", DescriptorWith("artifact", Artifact("zip", ":x", kArtifactSha256, "0")),
       std::string(msg::kArtifactUrl)},
      {"upper digest", DescriptorWith("artifact", Artifact("zip", "a:", upper_sha, "0")),
       std::string(msg::kArtifactSha256)},
      {"negative length", DescriptorWith("artifact", Artifact("zip", "a:", kArtifactSha256, "-1")),
       std::string(msg::kArtifactLength)},
      {"no install", DescriptorWithout("install"), Missing("install")},
      {"inno on zip", DescriptorWith("install", R"({"strategy":"innoInstaller"})"),
       std::string(msg::kInnoStrategyArtifact)},
      {"signature kind", DescriptorWith("signature", "[]"), std::string(json_message::kExpectedObject)},
      {"empty algorithm", DescriptorWith("signature", R"({"algorithm":"","publicKeyId":"k","value":""})"),
       Empty("algorithm")},
      {"no key id", DescriptorWith("signature", R"({"algorithm":"ed25519","value":""})"),
       Missing("publicKeyId")},
      {"no value", DescriptorWith("signature", R"({"algorithm":"ed25519","publicKeyId":"k"})"),
       Missing("value")},
      {"empty updater", DescriptorWith("minimumUpdaterVersion", R"("")"), Empty("minimumUpdaterVersion")},
      {"bad updater", DescriptorWith("minimumUpdaterVersion", R"("3.x.0")"),
       std::string(msg::kVersionComponent)},
      {"blank os value", DescriptorWith("minimumOS", R"({"linux":"  "})"), std::string(msg::kMinimumOsEntry)},
      {"blank os key", DescriptorWith("minimumOS", R"({" ":"6.1"})"), std::string(msg::kMinimumOsEntry)},
      {"os value kind", DescriptorWith("minimumOS", R"({"linux":6})"),
       std::string(json_message::kExpectedString)},
      {"delta kind", DescriptorWith("deltaArtifacts", Delta("1.3.0", "xdelta", "a:", kArtifactSha256, "1")),
       std::string(msg::kDeltaIdentity)},
      {"delta from blank", DescriptorWith("deltaArtifacts", Delta(" ", "bsdiff", "a:", kArtifactSha256, "1")),
       std::string(msg::kDeltaIdentity)},
      {"delta url", DescriptorWith("deltaArtifacts", Delta("1.3.0", "bsdiff", "x", kArtifactSha256, "1")),
       std::string(msg::kDeltaUrl)},
      {"delta digest", DescriptorWith("deltaArtifacts", Delta("1.3.0", "bsdiff", "a:", upper_sha, "1")),
       std::string(msg::kDeltaSha256)},
      {"delta length",
       DescriptorWith("deltaArtifacts", Delta("1.3.0", "bsdiff", "a:", kArtifactSha256, "-1")),
       std::string(msg::kDeltaLength)},
      {"delta empty url",
       DescriptorWith("deltaArtifacts", Delta("1.3.0", "bsdiff", "", kArtifactSha256, "1")), Empty("url")},
      {"deltas kind", DescriptorWith("deltaArtifacts", "{}"), std::string(json_message::kExpectedArray)},
      {"empty instant", DescriptorWith("generatedAt", R"("")"), Empty("generatedAt")},
      {"bad instant", DescriptorWith("generatedAt", R"("2023-02-29T00:00:00Z")"),
       std::string(msg::kIsoInstant)},
      {"bad month", DescriptorWith("generatedAt", R"("2024-0a-01T00:00:00Z")"),
       std::string(msg::kVersionComponent)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's text is parsed inside the lambda so that the helper can catch the error and return
    // its message for comparison.
    EXPECT_EQ(JsonErrorMessage([&] { ParseReleaseDescriptor(row.text); }), row.message);
  }
}

// The install section is read before the signature and the instant, so a descriptor with several
// faults reports the first one in reading order.
TEST(ReleaseDescriptor, FirstFaultInReadingOrderWins) {
  // All three values are refused on their own. Canonical text sorts its keys, so generatedAt comes
  // first in the input, yet the schema fault is reported: reading order is the parser's own and
  // not the order of the text.
  JsonObject members = BaseDescriptorMembers();
  members.insert_or_assign("version", MakeJsonString("bad"));
  members.insert_or_assign("generatedAt", MakeJsonString(""));
  members.insert_or_assign("schemaVersion", MakeJsonInteger(4));
  EXPECT_EQ(JsonErrorMessage([&] { ParseReleaseDescriptor(DescriptorText(members)); }), msg::kSchema);
}

TEST(ReleaseDescriptor, NormalizesTrimsDefaultsAndInstants) {
  // Mixes padded strings, unknown members at several levels and zero values, so one parse shows
  // which fields are trimmed, which are kept as written and which members disappear.
  const std::string text = R"({
    "schemaVersion": 3, "packageId": " com.glowmere.app\t", "appName": " Glowmere ",
    "version": " 1.4.0-rc.1+88 ", "buildNumber": 0, "platform": " linux ", "channel": " beta ",
    "artifact": {"kind": "zip", "url": "a:", "sha256": ")" +
                           kArtifactSha256 + R"(", "length": 0, "mirror": "x"},
    "install": {"strategy": " directoryReplace ", "note": 1},
    "minimumUpdaterVersion": " 3.0.0 ",
    "minimumOS": {" linux ": " 6.1 ", "linux": "6.2", "windows": "10.0"},
    "deltaArtifacts": [{"fromVersion": " 1.3.0", "kind": "bsdiff", "url": "https://x/d", "sha256": ")" +
                           kArtifactSha256 + R"(", "length": 0, "extra": true}],
    "generatedAt": "2024-02-29T23:30:00-01:00",
    "comment": "dropped"
  })";
  const ReleaseDescriptor descriptor = ParseReleaseDescriptor(text);
  EXPECT_EQ(descriptor.packageId, "com.glowmere.app");
  // The app name is tested for blankness but keeps its spaces, unlike packageId and version. The
  // minimum updater version is kept as written in the same way.
  EXPECT_EQ(descriptor.appName, " Glowmere ");
  EXPECT_EQ(descriptor.version, "1.4.0-rc.1+88");
  EXPECT_EQ(descriptor.buildNumber, 0);
  EXPECT_EQ(descriptor.channel, "beta");
  EXPECT_EQ(descriptor.minimumUpdaterVersion, " 3.0.0 ");
  // 23:30 at offset -01:00 is 00:30 UTC on the next day. As 2024 is a leap year, the day after
  // February 29 is March 1, and the milliseconds are written out even when zero.
  EXPECT_EQ(descriptor.generatedAt, "2024-03-01T00:30:00.000Z");
  // The unknown members "mirror", "note", "extra" and "comment" are gone. The minimumOS keys "
  // linux " and "linux" become the same key after trimming, and the value 6.2 of the unpadded one
  // remains. The delta's fromVersion keeps its leading space, whereas buildNumber and the lengths
  // survive as 0 and are not taken for absent.
  EXPECT_EQ(SerializeCanonicalJson(descriptor.normalizedJson),
            R"({"appName":" Glowmere ","artifact":{"kind":"zip","length":0,"sha256":")" + kArtifactSha256 +
                R"(","url":"a:"},"buildNumber":0,"channel":"beta","deltaArtifacts":[{"fromVersion":" 1.3.0",)"
                R"("kind":"bsdiff","length":0,"sha256":")" +
                kArtifactSha256 +
                R"(","url":"https://x/d"}],"generatedAt":"2024-03-01T00:30:00.000Z",)"
                R"("install":{"strategy":"directoryReplace"},"minimumOS":{"linux":"6.2","windows":"10.0"},)"
                R"("minimumUpdaterVersion":" 3.0.0 ","packageId":"com.glowmere.app","platform":"linux",)"
                R"("schemaVersion":3,"version":"1.4.0-rc.1+88"})");
}

TEST(ReleaseDescriptor, OmitsAbsentAndEmptyOptionalMembers) {
  JsonObject members = BaseDescriptorMembers();
  members.erase("channel");
  // An empty map or list is treated as if the member were missing. Writing it out would give two
  // descriptors of equal meaning different texts, and so different signatures.
  members.insert_or_assign("minimumOS", MakeJsonObject({}));
  members.insert_or_assign("deltaArtifacts", MakeJsonArray({}));
  // The base text contains "channel":"stable", so the comparison also proves that the erased
  // channel is filled in.
  EXPECT_EQ(NormalizedText(DescriptorText(members)), DescriptorText(BaseDescriptorMembers()));
}

TEST(ReleaseDescriptor, LayoutAndMemberOrderDoNotChangeTheNormalizedForm) {
  const std::string compact = DescriptorText(BaseDescriptorMembers());
  // Besides spacing and member order, the instant lacks its milliseconds here. Normalizing
  // "09:30:00Z" to "09:30:00.000Z" is needed for the two texts to match.
  const std::string spaced = R"(
    { "generatedAt" : "2026-12-01T09:30:00Z",
      "install" : { "strategy" : "directoryReplace" },
      "artifact" : { "length" : 1048576, "sha256" : ")" +
                             kArtifactSha256 + R"(",
                     "url" : "https://updates.glowmere.invalid/1.4.0/glowmere-linux.zip", "kind" : "zip" },
      "minimumUpdaterVersion" : "3.0.0", "channel" : "stable", "platform" : "linux",
      "version" : "1.4.0", "appName" : "Glowmere", "packageId" : "com.glowmere.app", "schemaVersion" : 3 }
  )";
  EXPECT_EQ(NormalizedText(spaced), compact);
}

TEST(ReleaseDescriptor, KeepsTheAsWrittenInstallSectionAndTheEffectiveOneApart) {
  JsonObject members = BaseDescriptorMembers();
  members.insert_or_assign("platform", MakeJsonString("macos"));
  // A package installer is refused without a build number or on a platform other than macOS, so
  // both members must be set before the install section can pass.
  members.insert_or_assign("buildNumber", MakeJsonInteger(12));
  members.insert_or_assign("artifact", ParseJson(Artifact("pkgInstaller", "a:", kArtifactSha256, "1")));
  // Leaves launchMode out on purpose. The two forms differ in the default they fill in, so an
  // explicit value would hide the difference.
  members.insert_or_assign(
      "install", ParseJson(R"({"strategy":"pkgInstaller","macosPkg":{"expectedPackageIds":["p"]}})"));
  const ReleaseDescriptor descriptor = ParseReleaseDescriptor(DescriptorText(members));
  const std::string normalized = SerializeCanonicalJson(descriptor.normalizedJson);
  // The normalized text is also what gets signed, apart from the signature value, so this default
  // is part of the signed bytes.
  EXPECT_NE(normalized.find(R"("launchMode":"installerApp")"), std::string::npos);
  // The effective section has its own default for launchMode. Code that carries out an install
  // must not read the mode from normalizedJson, which names a different one here.
  EXPECT_EQ(AsJsonString(
                RequireJsonMember(RequireJsonMember(descriptor.effectiveInstall, "macosPkg"), "launchMode")),
            "privilegedInstallerTool");
}

}  // namespace
}  // namespace hoistwarden
