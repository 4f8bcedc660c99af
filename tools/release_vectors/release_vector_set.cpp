/*
 * Builds the release descriptor cases as a map from file path to bytes, with a manifest of what
 * the app and the install helper must make of each. BuildCases makes its texts either by signing a
 * template or by editing a text that is already signed. AddCase then runs each text through the
 * helper's parser and throws when the outcome is not the declared one, so no map is returned for a
 * wrong case. Sodium has to be started before the first key is derived, and the manifest is put
 * together after the cases have been checked.
 */
#include "release_vectors/release_vector_set.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/release_descriptor.h"
#include "core/release_descriptor_signing.h"
#include "platform/sodium_runtime.h"
#include "release_vectors/release_index_vectors.h"
#include "release_vectors/release_test_key.h"
#include "transactions/zip_fixture.h"

namespace glowmere_tools {

namespace {

using hoistwarden::JsonObject;
using hoistwarden::JsonValue;
using hoistwarden::MakeJsonObject;
using hoistwarden::MakeJsonString;
using hoistwarden::testing::BuildZipFixture;
using hoistwarden::testing::kUnixDirectoryEntry;
using hoistwarden::testing::kUnixRegularFile;

// The ZIPs of the app's releases are written like the helper's ZIP fixtures, byte for byte the same
// on every run; the app's launcher is executable.
constexpr std::uint32_t kUnixExecutable = 0100755U << 16;

// Seeds of the test-only signing keys: every run derives the same keys and, Ed25519 being
// deterministic, the same signatures. These keys sign nothing but these vectors.
constexpr std::string_view kReleaseKeySeed = "glowmere-test-release-key-1-seed";
// Signs the "other-signer" case and lends its id to "wrong-key-id"; its public key is left out of
// the key map. Like the seed above it must be exactly 32 characters long, or TestKey throws.
constexpr std::string_view kOtherKeySeed = "glowmere-test-other-signer-seed!";

// Fixed digests for descriptors that have no ZIP beside them; the stage cases hash their real ZIP
// instead.
constexpr std::string_view kArtifactSha256 =
    "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7";
constexpr std::string_view kDeltaSha256 = "5feceb66ffc86f179d7ec5b0cebe0e1d5a2e1d3b2a4c7f0a9f7e6c5b4a392817";
constexpr std::string_view kExecutableSha256 =
    "b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c";

// What the install helper must make of a case.
struct Expectation {
  // The exact message the helper's reader must give, or nothing when it must accept the text. When
  // it is set, the two flags below are neither compared nor written to the manifest.
  std::optional<std::string> readError;
  bool signatureValid = false;
  // True when release.json is, byte for byte, the canonical writing of its own normalized form.
  // This is independent of the signature: a case may be normalized and still fail verification.
  bool stagedTextIsNormalized = false;
};

// What the app's update client must make of a case: its read, its signature check, and the
// descriptor check before download (a text form, or "passed").
struct AppExpectation {
  // AddCase does not compare the app's side; these values go into the manifest as they are
  // declared here.
  std::optional<std::string> readError;
  bool signatureValid = false;
  std::string verifyDescriptor = "passed";
};

// Shared by the cases in which key, signature and signed bytes do not fit together; a missing
// signature and an unknown algorithm have messages of their own.
const std::string kAppSignatureFailed = "Bad state: release.json signature verification failed.";

// Cases are written as positional brace lists, so the order of these members matters: swapping the
// two strings at the top would still compile and silently exchange a folder name with its
// description.
struct VectorCase {
  std::string name;
  std::string description;
  std::string releaseJson;
  Expectation expect;
  AppExpectation app;
  // The artifact the descriptor signs, committed beside it as artifact.zip.
  std::optional<std::string> artifactZip = std::nullopt;
};

// Replaces the first occurrence only. A missing one throws, so a case made by editing another text
// cannot end up as an unchanged copy of it when the template changes.
std::string ReplaceOnce(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    throw std::runtime_error("vector template lacks " + std::string(from));
  }
  return text.replace(at, from.size(), to);
}

// Signs a raw descriptor text whose signature value is the placeholder @SIGNATURE@: the signing form
// does not depend on the value, so it is read with an empty one first.
std::string SignTemplate(const std::string& text, const TestKey& signer) {
  const hoistwarden::ReleaseDescriptor descriptor =
      hoistwarden::ParseReleaseDescriptor(ReplaceOnce(text, "@SIGNATURE@", ""));
  // The signature goes into the original text, not into a rewritten form of the descriptor, so
  // white space, member order and unknown members stay as the case wrote them.
  return ReplaceOnce(text, "@SIGNATURE@", signer.sign(hoistwarden::SerializeReleaseDescriptor(descriptor)));
}

// The canonical, signed text of a descriptor given as members (without "signature").
std::string SignedCanonical(JsonObject members, const TestKey& signer, std::string_view claimed_key_id) {
  // The claimed id is passed apart from the signer so that a case can name one key and sign with
  // another. It is in place before signing, while the value is still the placeholder that
  // SignTemplate looks for.
  members.insert_or_assign("signature",
                           MakeJsonObject({{"algorithm", MakeJsonString("ed25519")},
                                           {"publicKeyId", MakeJsonString(std::string(claimed_key_id))},
                                           {"value", MakeJsonString("@SIGNATURE@")}}));
  return SignTemplate(hoistwarden::SerializeCanonicalJson(MakeJsonObject(std::move(members))), signer);
}

JsonObject Members(const std::string& json) {
  return hoistwarden::AsJsonObject(hoistwarden::ParseJson(json));
}

// Gives the deflated ZIP entries repetitive content: 40 copies of the 26-byte line for 1.5.0 make
// 1040 bytes.
std::string RepeatedLine(std::string_view line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += line;
  }
  return text;
}

// A release of the app itself as the update client stages it: its package id, linux, stable, and
// the ZIP's own digest and length.
JsonObject StageMembers(const std::string& version, std::optional<std::int64_t> build_number,
                        const std::string& minimum_updater, const std::string& zip) {
  JsonObject members =
      Members(R"({"schemaVersion":3,"packageId":"brightfoldinc_glowmere","appName":"Glowmere",
      "platform":"linux","channel":"stable","install":{"strategy":"directoryReplace"},
      "generatedAt":"2026-12-01T09:30:00.000Z"})");
  // emplace keeps a member that already exists, so a name added from here on must not also stand
  // in the template above, or the argument would be ignored without an error.
  members.emplace("version", MakeJsonString(version));
  if (build_number) {
    members.emplace("buildNumber", hoistwarden::MakeJsonInteger(*build_number));
  }
  members.emplace("minimumUpdaterVersion", MakeJsonString(minimum_updater));
  members.emplace(
      "artifact",
      MakeJsonObject(
          {{"kind", MakeJsonString("zip")},
           {"url", MakeJsonString("https://updates.glowmere.invalid/" + version + "/glowmere-linux.zip")},
           {"sha256", MakeJsonString(Sha256Hex(zip))},
           {"length", hoistwarden::MakeJsonInteger(static_cast<std::int64_t>(zip.size()))}}));
  return members;
}

// The common base of the minimal, wrong key id, other signer and unsigned cases. Each call parses
// a fresh set of members, so a case can add to its own without touching the others.
JsonObject MinimalZipMembers() {
  return Members(R"({"schemaVersion":3,"packageId":"com.glowmere.app","appName":"Glowmere","version":"1.4.0",
      "platform":"linux","channel":"stable",
      "artifact":{"kind":"zip","url":"https://updates.glowmere.invalid/1.4.0/glowmere-linux.zip",
                  "sha256":")" +
                 std::string(kArtifactSha256) +
                 R"(","length":1048576},
      "install":{"strategy":"directoryReplace"},"minimumUpdaterVersion":"3.0.0",
      "generatedAt":"2026-12-01T09:30:00.000Z"})");
}

// The order of the cases here is their order in the manifest. Later cases build on earlier texts:
// the edited ones start from the minimal or the 1.5.0 stage descriptor, so a change to either of
// these also changes the cases derived from it.
std::vector<VectorCase> BuildCases(const TestKey& release_key, const TestKey& other_key) {
  std::vector<VectorCase> cases;
  // Kept as text because four cases below edit it after signing. Their edits search for exact
  // canonical snippets such as "channel":"stable" without blanks, which this compact form
  // provides.
  const std::string minimal = SignedCanonical(MinimalZipMembers(), release_key, release_key.id);

  cases.push_back({"zip-minimal",
                   "Signed linux ZIP descriptor already in normalized form.",
                   minimal,
                   {std::nullopt, true, true},
                   {std::nullopt, true}});

  // Written as raw text rather than through SignedCanonical, which would remove the very layout
  // the case is about. The instant 10:30:00.250+01:00 is 09:30:00.250 in UTC, so the offset has to
  // be worked out, not just copied.
  const std::string full_layout = R"({
  "schemaVersion": 3,
  "packageId": "  com.glowmere.app  ",
  "appName": "Glowmere",
  "version": " 1.5.0-beta.2+512 ",
  "buildNumber": 512,
  "platform": "linux",
  "channel": " beta ",
  "artifact": {
    "kind": "zip",
    "url": "https://updates.glowmere.invalid/1.5.0-beta.2/glowmere-linux.zip",
    "sha256": ")" + std::string(kArtifactSha256) +
                                  R"(",
    "length": 73400320
  },
  "install": { "strategy": "directoryReplace" },
  "minimumUpdaterVersion": "3.2.0",
  "minimumOS": { "linux": " 6.1 " },
  "deltaArtifacts": [
    {
      "fromVersion": "1.4.0",
      "kind": "bsdiff",
      "url": "https://updates.glowmere.invalid/1.5.0-beta.2/from-1.4.0.bsdiff",
      "sha256": ")" + std::string(kDeltaSha256) +
                                  R"(",
      "length": 2097152
    }
  ],
  "generatedAt": "2026-12-01T10:30:00.250+01:00",
  "signature": { "algorithm": "ed25519", "publicKeyId": ")" +
                                  release_key.id +
                                  R"(", "value": "@SIGNATURE@" },
  "releaseNotes": "Not signed, dropped by the reader."
}
)";
  cases.push_back(
      {"zip-full-layout",
       "Signed descriptor with every optional member, white space to trim, an instant with an offset "
       "and an unknown member: the signature verifies over the normalized form, but the text itself "
       "is not normalized, so it cannot be staged as it is.",
       SignTemplate(full_layout, release_key),
       {std::nullopt, true, false},
       {std::nullopt, true}});

  JsonObject inno = Members(R"({"schemaVersion":3,"packageId":"com.glowmere.app","appName":"Glowmere",
      "version":"1.4.0","buildNumber":140,"platform":"windows",
      "artifact":{"kind":"innoInstaller","url":"https://updates.glowmere.invalid/1.4.0/glowmere-setup.exe",
                  "sha256":")" +
                            std::string(kArtifactSha256) +
                            R"(","length":52428800},
      "install":{"strategy":"innoInstaller","inno":{
          "authenticode":{"required":true,"sha256Thumbprints":[
              "A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90",
              "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0"]},
          "silentArgs":["/VERYSILENT","/SUPPRESSMSGBOXES","/NORESTART"],
          "installedExecutableRelativePath":"Glowmere\\glowmere-app.exe",
          "installedExecutableSha256":")" +
                            std::string(kExecutableSha256) +
                            R"(",
          "requiresElevation":"always"}},
      "minimumUpdaterVersion":"3.0.0","generatedAt":"2026-12-01T09:30:00.000Z"})");
  {
    // The case declares its text to be normalized, yet the members above leave out "channel".
    // Reading the unsigned form once and taking over its normalized members puts in whatever the
    // reader supplies, so that the signed text and its normalized form agree in AddCase.
    const hoistwarden::ReleaseDescriptor unsigned_form =
        hoistwarden::ParseReleaseDescriptor(hoistwarden::SerializeCanonicalJson(MakeJsonObject(inno)));
    inno = hoistwarden::AsJsonObject(unsigned_form.normalizedJson);
  }
  cases.push_back({"inno-windows",
                   "Signed protected Windows installer descriptor with its defaults written out.",
                   SignedCanonical(inno, release_key, release_key.id),
                   {std::nullopt, true, true},
                   {std::nullopt, true}});

  // Unlike the Windows case, these members are not passed through the reader first. They have to
  // be written in normalized form already, or AddCase throws on the flag for normalized text.
  JsonObject pkg = Members(R"({"schemaVersion":3,"packageId":"com.glowmere.app","appName":"Glowmere",
      "version":"1.4.0","buildNumber":140,"platform":"macos","channel":"stable",
      "artifact":{"kind":"pkgInstaller","url":"https://updates.glowmere.invalid/1.4.0/glowmere.pkg",
                  "sha256":")" +
                           std::string(kArtifactSha256) +
                           R"(","length":41943040},
      "install":{"strategy":"pkgInstaller","macosPkg":{"expectedPackageIds":["com.glowmere.app.pkg"],
                 "launchMode":"installerApp","relaunchAfterInstall":false}},
      "minimumUpdaterVersion":"3.0.0","generatedAt":"2026-12-01T09:30:00.000Z"})");
  cases.push_back({"pkg-macos-launch-mode",
                   "Signed macOS package descriptor: the signed form keeps the launch mode as written "
                   "(\"installerApp\"); only the effective form reads it as \"privilegedInstallerTool\".",
                   SignedCanonical(pkg, release_key, release_key.id),
                   {std::nullopt, true, true},
                   {std::nullopt, true}});

  // This case and the next break one half of the pair each: here the signature comes from the
  // release key but its id is looked up in vain, there the id is found but the signature belongs
  // to the other key.
  cases.push_back({"wrong-key-id",
                   "Signed by the release key but naming a key id that is not in the key map.",
                   SignedCanonical(MinimalZipMembers(), release_key, other_key.id),
                   {std::nullopt, false, true},
                   {std::nullopt, false, kAppSignatureFailed}});
  cases.push_back({"other-signer",
                   "Names the release key id but was signed by another key.",
                   SignedCanonical(MinimalZipMembers(), other_key, release_key.id),
                   {std::nullopt, false, true},
                   {std::nullopt, false, kAppSignatureFailed}});

  // 64 bytes end in one byte and "==": the symbol before the padding carries four unused bits. Setting
  // one changes no decoded byte, so only a strict decoder refuses it.
  const hoistwarden::ReleaseDescriptor signed_minimal = hoistwarden::ParseReleaseDescriptor(minimal);
  // A reference into signed_minimal, which therefore has to stay alive until the case is built.
  const std::string& value = signed_minimal.signature->value;
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string padded = value;
  // In 88 characters the last symbol before "==" is at index 85. It carries two data bits followed
  // by four zero bits, so its alphabet index is 0, 16, 32 or 48: A, Q, g or w. Setting the lowest
  // bit turns "g" (32) into "h" (33), and since that bit was zero the text is sure to change.
  padded[value.size() - 3] = kAlphabet[kAlphabet.find(value[value.size() - 3]) | 1];
  cases.push_back(
      {"bad-padding",
       "The valid signature re-encoded with a set bit under the base64 padding: the same 64 bytes, "
       "but not canonical base64.",
       ReplaceOnce(minimal, value, padded),
       {std::nullopt, false, true},
       {std::nullopt, false, kAppSignatureFailed}});

  // The signature is left alone while a signed member changes. The text stays canonical, so the
  // case fails on the signature only and still counts as normalized.
  cases.push_back({"changed-byte",
                   "The signed minimal descriptor with one byte changed (channel stable to Stable).",
                   ReplaceOnce(minimal, R"("channel":"stable")", R"("channel":"Stable")"),
                   {std::nullopt, false, true},
                   {std::nullopt, false, kAppSignatureFailed}});

  cases.push_back(
      {"wrong-algorithm",
       "Signed minimal descriptor whose algorithm is written \"Ed25519\".",
       ReplaceOnce(minimal, R"("algorithm":"ed25519")", R"("algorithm":"Ed25519")"),
       {std::nullopt, false, true},
       {std::nullopt, false, "Bad state: Unsupported release.json signature algorithm: Ed25519"}});

  // Goes past SignedCanonical, as that would add a signature member. AddCase accordingly writes no
  // signature.b64 for it.
  cases.push_back(
      {"unsigned",
       "Minimal descriptor without a signature member.",
       hoistwarden::SerializeCanonicalJson(MakeJsonObject(MinimalZipMembers())),
       {std::nullopt, false, true},
       {std::nullopt, false, "Bad state: release.json signature is required in production mode."}});

  // The helper's message must match exactly, as AddCase compares the whole text. The flags and the
  // empty descriptor check are fillers that a refused read leaves out of the manifest.
  cases.push_back({"wrong-schema",
                   "The signed minimal descriptor with schemaVersion 2: refused when read.",
                   ReplaceOnce(minimal, R"("schemaVersion":3)", R"("schemaVersion":2)"),
                   {"Descriptor schema must be 3.", false, false},
                   {"FormatException: Unsupported release descriptor schema version: 2", false, ""}});

  // The ZIP has to exist before its descriptor, which signs the digest and length of these bytes.
  // "lib/" has an entry of its own but "share/" and "share/glowmere/" do not, so an unpacker must
  // create those folders from the file's path; the 1.6.0 ZIP lists its folders.
  const std::string zip_1_5_0 = BuildZipFixture({
      {"glowmere-app", "#!/bin/sh\necho 'Glowmere 1.5.0'\n", 0, kUnixExecutable},
      {"lib/", "", 0, kUnixDirectoryEntry},
      {"lib/liblumen_lib.so", "engine stand-in 1.5.0\n", 0, kUnixRegularFile},
      {"share/glowmere/README.txt", RepeatedLine("Glowmere 1.5.0 for linux.\n", 40), MZ_DEFLATED,
       kUnixRegularFile},
  });
  // Kept for the URL-safe case below, which edits this very text.
  const std::string stage_1_5_0 =
      SignedCanonical(StageMembers("1.5.0", 150, "3.2.1", zip_1_5_0), release_key, release_key.id);
  cases.push_back(
      {"stage-zip-1.5.0",
       "Signed linux release of brightfoldinc_glowmere on the stable channel, build 150, for update "
       "clients from 3.2.1; artifact.zip beside it is the ZIP it signs.",
       stage_1_5_0,
       {std::nullopt, true, true},
       {std::nullopt, true},
       zip_1_5_0});
  const std::string zip_1_6_0 = BuildZipFixture({
      {"glowmere-app", "#!/bin/sh\necho 'Glowmere 1.6.0'\n", 0, kUnixExecutable},
      {"share/", "", 0, kUnixDirectoryEntry},
      {"share/glowmere/", "", 0, kUnixDirectoryEntry},
      {"share/glowmere/notes.txt", RepeatedLine("Glowmere 1.6.0 needs update client 4.0.0.\n", 30),
       MZ_DEFLATED, kUnixRegularFile},
  });
  // Passing no build number leaves the member out altogether rather than writing a null or a zero.
  cases.push_back(
      {"stage-zip-1.6.0",
       "Signed linux release of brightfoldinc_glowmere on the stable channel without a build number, "
       "for update clients from 4.0.0; artifact.zip beside it is the ZIP it signs.",
       SignedCanonical(StageMembers("1.6.0", std::nullopt, "4.0.0", zip_1_6_0), release_key, release_key.id),
       {std::nullopt, true, true},
       {std::nullopt, true},
       zip_1_6_0});

  // The signature alphabets differ in two symbols; the case needs a signature holding one of them.
  const std::string stage_value = hoistwarden::ParseReleaseDescriptor(stage_1_5_0).signature->value;
  std::string url_safe = stage_value;
  for (char& symbol : url_safe) {
    // Only the symbols for 62 and 63 differ between the alphabets: "+" becomes "-" and "/" becomes
    // "_". The "=" padding is left as it is.
    symbol = symbol == '+' ? '-' : (symbol == '/' ? '_' : symbol);
  }
  // An unchanged value would still verify, against the false declared for the helper. As key and
  // text are fixed, this comes out the same on every run, but any change to the 1.5.0 descriptor
  // or its ZIP gives a new signature and may end here.
  if (url_safe == stage_value) {
    throw std::runtime_error("url-safe-signature: the signature has no symbol the alphabets differ in");
  }
  cases.push_back(
      {"url-safe-signature",
       "stage-zip-1.5.0 with its signature written in the URL-safe base64 alphabet: the app accepts "
       "either alphabet, the install helper only the standard one.",
       ReplaceOnce(stage_1_5_0, stage_value, url_safe),
       {std::nullopt, false, true},
       {std::nullopt, true}});
  // The blanks around the id are there before signing, so the signature is made for the id as
  // written. Those around the value can only be added afterwards, since the value is the result of
  // signing.
  const std::string blank_id = SignedCanonical(StageMembers("1.5.0", 150, "3.2.1", zip_1_5_0), release_key,
                                               " " + release_key.id + " ");
  const std::string blank_value = hoistwarden::ParseReleaseDescriptor(blank_id).signature->value;
  cases.push_back(
      {"blank-key-id-and-value",
       "stage-zip-1.5.0 signed under its key id with a blank on each side (signed as written) and "
       "with a blank on each side of the value: the app trims both before use, the install helper "
       "does not.",
       ReplaceOnce(blank_id, blank_value, " " + blank_value + " "),
       {std::nullopt, false, true},
       {std::nullopt, true}});
  return cases;
}

// A refused read has no signature or descriptor result, so the manifest gives either the error or
// the two results, not both.
JsonValue AppExpectationJson(const AppExpectation& app) {
  JsonObject members{{"read", MakeJsonString(app.readError ? "rejected" : "accepted")}};
  if (app.readError) {
    members.emplace("readError", MakeJsonString(*app.readError));
  } else {
    members.emplace("signature", MakeJsonString(app.signatureValid ? "valid" : "invalid"));
    members.emplace("verifyDescriptor", MakeJsonString(app.verifyDescriptor));
  }
  return MakeJsonObject(std::move(members));
}

// Follows the same split as the app's side, with the flag for normalized text in place of the
// descriptor check.
JsonValue ExpectationJson(const Expectation& expect) {
  JsonObject members{{"read", MakeJsonString(expect.readError ? "rejected" : "accepted")}};
  if (expect.readError) {
    members.emplace("readError", MakeJsonString(*expect.readError));
  } else {
    members.emplace("signature", MakeJsonString(expect.signatureValid ? "valid" : "invalid"));
    members.emplace("stagedTextIsNormalized", hoistwarden::MakeJsonBool(expect.stagedTextIsNormalized));
  }
  return MakeJsonObject(std::move(members));
}

// Adds the files of one case after checking that the helper's reader makes of it what it declares.
void AddCase(VectorFiles& files, const VectorCase& vector, const TestKey& release_key,
             const hoistwarden::ReleasePublicKeyMap& keys) {
  const std::string folder = vector.name + "/";
  // These files are added before the case is checked. That does no harm to the result, as a throw
  // below leaves BuildReleaseVectorFiles without returning the map.
  files[folder + "release.json"] = vector.releaseJson;
  files[folder + "release.sha256"] = Sha256Hex(vector.releaseJson);
  // The release key is written even for a case signed by the other key: it is the key to verify
  // with, not the one that signed.
  files[folder + "public_key.b64"] = ToBase64(release_key.publicKey);
  if (vector.artifactZip) {
    files[folder + "artifact.zip"] = *vector.artifactZip;
  }

  std::optional<hoistwarden::ReleaseDescriptor> descriptor;
  // Stays empty when the text is read. Only a JsonError counts as a refusal; other exceptions pass
  // through and end the build.
  std::string read_error;
  try {
    descriptor = hoistwarden::ParseReleaseDescriptor(vector.releaseJson);
  } catch (const hoistwarden::JsonError& error) {
    read_error = error.what();
  }
  if (!descriptor) {
    // A case that declares no error is compared with an empty text, so a refusal it did not expect
    // throws here with the reader's message.
    if (read_error != vector.expect.readError.value_or("")) {
      throw std::runtime_error(vector.name + ": unexpected read error: " + read_error);
    }
    // A case refused as declared ends here: without a descriptor there is no normalized or signing
    // form to write.
    return;
  }
  const std::string normalized = hoistwarden::SerializeCanonicalJson(descriptor->normalizedJson);
  const std::string signing = hoistwarden::SerializeReleaseDescriptor(*descriptor);
  // Covers three mismatches at once: a text that was read although an error was declared, a
  // different signature result, and a text whose normalized form does or does not equal it
  // contrary to the flag.
  if (vector.expect.readError || descriptor->verifySignature(keys) != vector.expect.signatureValid ||
      (normalized == vector.releaseJson) != vector.expect.stagedTextIsNormalized) {
    throw std::runtime_error(vector.name + ": the helper does not read it as the case declares");
  }
  files[folder + "normalized.json"] = normalized;
  files[folder + "normalized.sha256"] = Sha256Hex(normalized);
  // The exact bytes the signature is made over, kept apart from the normalized form so that
  // another implementation can compare each step by itself.
  files[folder + "signing.json"] = signing;
  files[folder + "signing.sha256"] = Sha256Hex(signing);
  if (descriptor->signature) {
    // The value as it stands in the text, so the altered cases keep their changed symbol, other
    // alphabet or added blanks here.
    files[folder + "signature.b64"] = descriptor->signature->value;
  }
}

}  // namespace

VectorFiles BuildReleaseVectorFiles() {
  if (!hoistwarden::platform::InitializeSodium()) {
    throw std::runtime_error("libsodium cannot start");
  }
  const TestKey release_key(kReleaseKeySeed);
  const TestKey other_key(kOtherKeySeed);
  hoistwarden::ReleasePublicKeyMap keys;
  // Only the release key is entered. The verification of "wrong-key-id" depends on the other key's
  // id being absent.
  keys[release_key.id] = release_key.publicKey;

  VectorFiles files;
  hoistwarden::JsonArray manifest_cases;
  for (const VectorCase& vector : BuildCases(release_key, other_key)) {
    // Checks the case before its manifest entry is made, so an entry exists only for a case the
    // helper read as declared.
    AddCase(files, vector, release_key, keys);
    manifest_cases.push_back(MakeJsonObject({{"appExpect", AppExpectationJson(vector.app)},
                                             {"description", MakeJsonString(vector.description)},
                                             {"expect", ExpectationJson(vector.expect)},
                                             {"name", MakeJsonString(vector.name)}}));
  }
  // AddIndexVectors puts its own files into the same map while the manifest's members are being
  // built. Inserting into a std::map leaves references to other elements valid, so this does not
  // disturb the assignment to the manifest's entry.
  files["manifest.json"] = hoistwarden::SerializeCanonicalJson(MakeJsonObject({
      {"cases", hoistwarden::MakeJsonArray(std::move(manifest_cases))},
      {"indexes", AddIndexVectors(files, release_key)},
      {"keys", MakeJsonObject({{release_key.id, MakeJsonString(ToBase64(release_key.publicKey))}})},
      {"schemaVersion", hoistwarden::MakeJsonInteger(1)},
  }));
  return files;
}

}  // namespace glowmere_tools
