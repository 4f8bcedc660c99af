/*
 * Builds signed release indexes, each with the exact bytes its signature covers and the result
 * expected of the app, and adds them to the vector files. Signed turns a published template and
 * its signing form into a case, BuildIndexCases collects those cases and edits copies or finished
 * texts for the variants, and AddIndexVectors stores two files per case and returns the matching
 * JSON entries. The linux-and-windows templates are separate literals, so a change to a signed
 * member in one must be made in the other as well.
 */
#include "release_vectors/release_index_vectors.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_parser.h"

namespace glowmere_tools {

namespace {

using hoistwarden::JsonValue;
using hoistwarden::MakeJsonObject;
using hoistwarden::MakeJsonString;

// The running version the selections below are made for.
constexpr std::string_view kRunningVersion = "1.0.0";

// The index as published, with the signature value left as @SIGNATURE@ and the key id as @KEY_ID@:
// white space, member order, untrimmed texts, a short version, a default channel, an address that
// is not in normal form, an offset instant and an unsigned member.
constexpr std::string_view kLinuxAndWindowsText = R"json({
  "schemaVersion": 3,
  "appName": "Glowmere",
  "generatedBy": "release tooling (not signed)",
  "supportPolicy": { "minimumSupportedVersion": " 1.2.0 ", "enforcedAfter": "2027-01-01T09:00:00+09:00" },
  "items": [
    { "version": "1.4.0", "buildNumber": 140, "platform": "linux", "channel": "stable",
      "release": "https://updates.glowmere.invalid/1.4.0/release.json" },
    { "version": " 1.5.0 ", "shortVersion": 150, "platform": "linux", "mandatory": true,
      "rollout": { "percentage": 100, "salt": " full " },
      "release": "HTTPS://Updates.Glowmere.INVALID:443/1.5.0/./staging/../release.json" },
    { "version": "1.6.0", "buildNumber": 160, "platform": "linux", "channel": "stable",
      "rollout": { "percentage": 50, "salt": "half-1.6.0" },
      "release": "https://updates.glowmere.invalid/1.6.0/release.json" },
    { "version": "1.7.0-beta.1", "buildNumber": 0, "platform": "linux", "channel": "beta",
      "release": "https://updates.glowmere.invalid/1.7.0-beta.1/release.json" },
    { "version": "1.6.0", "buildNumber": 160, "platform": "windows", "channel": " stable ",
      "freshInstall": { "downloadUrl": "https://glowmere.invalid/download",
                        "message": "Version 1.6.0 needs a fresh install." },
      "release": "https://updates.glowmere.invalid/1.6.0/windows/release.json" }
  ],
  "signature": { "algorithm": "ed25519", "publicKeyId": "@KEY_ID@", "value": "@SIGNATURE@" }
}
)json";

// Its signing form, written out by hand: the bytes the release tooling signs and the app must
// rebuild from what it read.
constexpr std::string_view kLinuxAndWindowsSigning =
    R"({"appName":"Glowmere","items":[)"
    R"({"buildNumber":140,"channel":"stable","mandatory":false,"platform":"linux","release":"https://updates.glowmere.invalid/1.4.0/release.json","version":"1.4.0"},)"
    R"({"buildNumber":150,"channel":"stable","mandatory":true,"platform":"linux","release":"https://updates.glowmere.invalid/1.5.0/release.json","rollout":{"percentage":100,"salt":" full "},"version":"1.5.0"},)"
    R"({"buildNumber":160,"channel":"stable","mandatory":false,"platform":"linux","release":"https://updates.glowmere.invalid/1.6.0/release.json","rollout":{"percentage":50,"salt":"half-1.6.0"},"version":"1.6.0"},)"
    R"({"buildNumber":0,"channel":"beta","mandatory":false,"platform":"linux","release":"https://updates.glowmere.invalid/1.7.0-beta.1/release.json","version":"1.7.0-beta.1"},)"
    R"({"buildNumber":160,"channel":"stable","freshInstall":{"downloadUrl":"https://glowmere.invalid/download","message":"Version 1.6.0 needs a fresh install."},"mandatory":false,"platform":"windows","release":"https://updates.glowmere.invalid/1.6.0/windows/release.json","version":"1.6.0"}],)"
    R"("schemaVersion":3,"signature":{"algorithm":"ed25519","publicKeyId":"@KEY_ID@","value":""},)"
    R"("supportPolicy":{"enforcedAfter":"2027-01-01T00:00:00.000Z","minimumSupportedVersion":"1.2.0"}})";

// An index already in its signing form: published as signed, with the value filled in.
constexpr std::string_view kMinimalSigning =
    R"({"appName":"Glowmere","items":[{"buildNumber":150,"channel":"stable","mandatory":false,"platform":"linux","release":"https://updates.glowmere.invalid/1.5.0/release.json","version":"1.5.0"}],)"
    R"("schemaVersion":3,"signature":{"algorithm":"ed25519","publicKeyId":"@KEY_ID@","value":""}})";

// Signature and selection are separate expectations: the changed-byte case has an invalid
// signature yet still lists the releases selected from its items.
struct AppIndexExpectation {
  bool signatureValid = false;
  // The release address selected for each platform, or none.
  std::optional<std::string> linuxRelease;
  // Stays empty when the index has no windows item, as in the minimal cases.
  std::optional<std::string> windowsRelease;
};

// The name also becomes the case's folder, so two cases must not share one. `signing` holds the
// bytes the app has to rebuild from `appArchive`.
struct IndexCase {
  std::string name;
  std::string description;
  std::string appArchive;
  std::string signing;
  AppIndexExpectation app;
};

// `from` must not be empty, because an empty text matches at every position and the loop would
// never end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  // Throwing on a missing text stops a reworded template from passing through with a placeholder
  // unfilled or an edit not made.
  if (at == std::string::npos) {
    throw std::runtime_error("index vector template lacks " + std::string(from));
  }
  // The search resumes behind the inserted text, so a replacement that itself contains `from` is
  // not replaced again.
  for (; at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Fills key id and signature into a published text whose signing form is `signing`.
IndexCase Signed(std::string name, std::string description, std::string_view published,
                 std::string_view signing, const TestKey& signer, const std::string& key_id,
                 AppIndexExpectation app) {
  // The key id is part of the signed bytes, so it has to be filled in before signing. The
  // signature value stays empty here, since a signature cannot cover itself.
  const std::string signing_bytes = ReplaceAll(std::string(signing), "@KEY_ID@", key_id);
  // The signature is made over the signing form, not over this text, which is why white space and
  // unsigned members may differ between the two.
  const std::string text = ReplaceAll(ReplaceAll(std::string(published), "@KEY_ID@", key_id), "@SIGNATURE@",
                                      signer.sign(signing_bytes));
  return {std::move(name), std::move(description), text, signing_bytes, std::move(app)};
}

// Derives the published text from the signing form, so the two differ in the signature value
// alone. The key id placeholder is left for Signed to fill.
std::string MinimalPublished() {
  return ReplaceAll(std::string(kMinimalSigning), R"("value":"")", R"("value":"@SIGNATURE@")");
}

// The order matters: the changed-byte case is made from the first entry.
std::vector<IndexCase> BuildIndexCases(const TestKey& release_key) {
  const std::string release_1_5 = "https://updates.glowmere.invalid/1.5.0/release.json";
  std::vector<IndexCase> cases;
  // Linux is expected to get 1.5.0 although the index also lists 1.6.0 at a rollout of 50 and
  // 1.7.0-beta.1 on the beta channel. The expected address is the normal form of the published
  // one: the host in lower case, port 443 dropped, and "/1.5.0/./staging/../release.json" reduced
  // to "/1.5.0/release.json".
  cases.push_back(
      Signed("linux-and-windows",
             "Signed index with linux and windows items, a beta, rollouts of 50 and 100, a short version, "
             "build number 0, a mandatory item, a fresh install, a support policy with an offset instant "
             "and an address not in normal form; published with white space and an unsigned member.",
             kLinuxAndWindowsText, kLinuxAndWindowsSigning, release_key, release_key.id,
             {true, release_1_5, "https://updates.glowmere.invalid/1.6.0/windows/release.json"}));
  cases.push_back(Signed("minimal", "Signed index published in its own signing form.", MinimalPublished(),
                         kMinimalSigning, release_key, release_key.id, {true, release_1_5, std::nullopt}));

  // A copy of the linux-and-windows case, signature included. The minimal case would not do, as it
  // has no mandatory flag set to true and ReplaceAll would throw.
  IndexCase changed = cases.front();
  changed.name = "changed-byte";
  changed.description = "The linux-and-windows index with its mandatory flag cleared after signing.";
  // The published text has a space after the colon and the signing form has none, so each needs
  // its own search text. Just the 1.5.0 item matches.
  changed.appArchive = ReplaceAll(changed.appArchive, R"("mandatory": true)", R"("mandatory": false)");
  // The signing form follows the edit, so it shows what the app rebuilds from the changed text.
  // The signature was made over "mandatory":true and therefore no longer matches.
  changed.signing = ReplaceAll(changed.signing, R"("mandatory":true)", R"("mandatory":false)");
  changed.app.signatureValid = false;
  cases.push_back(std::move(changed));

  // The same signature in the URL-safe alphabet, with blanks around the value and the key id. The key
  // id is signed as written, blanks included; the app trims both before use.
  IndexCase blanks =
      Signed("url-safe-blank-signature",
             "Minimal index signed under its key id with blanks around it, the value in the URL-safe "
             "alphabet with blanks around it.",
             MinimalPublished(), kMinimalSigning, release_key, " " + release_key.id + " ",
             {true, release_1_5, std::nullopt});
  // The search text `"value":"` is 9 characters long, so this is the position of the signature's
  // first character.
  const std::size_t value_at = blanks.appArchive.find(R"("value":")") + 9;
  // Base64 has no quotation mark, so the next one closes the value.
  const std::size_t value_end = blanks.appArchive.find('"', value_at);
  std::string value = blanks.appArchive.substr(value_at, value_end - value_at);
  // Without a "+" or "/" the value reads the same in both alphabets, and the case would no longer
  // test the URL-safe one.
  if (value.find_first_of("+/") == std::string::npos) {
    throw std::runtime_error("url-safe-blank-signature: the signature has no symbol the alphabets differ in");
  }
  // Symbols are swapped one for one and padding is kept, so "a+b/" becomes "a-b_".
  for (char& symbol : value) {
    symbol = symbol == '+' ? '-' : (symbol == '/' ? '_' : symbol);
  }
  // The value is empty in the signing form, so rewriting it after signing leaves the signature
  // valid. The blanks around the key id are signed, which is why they were passed to Signed
  // instead of being added here.
  blanks.appArchive.replace(value_at, value_end - value_at, " " + value + " ");
  cases.push_back(std::move(blanks));
  return cases;
}

// An absent address becomes a default JsonValue, so the entry keeps its platform member even when
// nothing is selected.
JsonValue OptionalString(const std::optional<std::string>& text) {
  return text ? MakeJsonString(*text) : JsonValue();
}

}  // namespace

// The entries keep the order of BuildIndexCases, and each entry's name leads to its folder below
// "index/".
JsonValue AddIndexVectors(VectorFiles& files, const TestKey& release_key) {
  hoistwarden::JsonArray entries;
  for (const IndexCase& index : BuildIndexCases(release_key)) {
    // A vector that is not JSON would only test the reader's refusal.
    hoistwarden::ParseJson(index.appArchive);
    const std::string folder = "index/" + index.name + "/";
    // Both texts are stored exactly as built, because parsing and writing them again could change
    // the white space and member order the cases depend on.
    files[folder + "app-archive.json"] = index.appArchive;
    files[folder + "signing.json"] = index.signing;
    // "read" is "accepted" for every case, changed-byte included: its text is still a well-formed
    // index, and just the signature check is expected to fail.
    entries.push_back(MakeJsonObject({
        {"appExpect",
         MakeJsonObject(
             {{"read", MakeJsonString("accepted")},
              {"runningVersion", MakeJsonString(std::string(kRunningVersion))},
              {"selectedRelease", MakeJsonObject({{"linux", OptionalString(index.app.linuxRelease)},
                                                  {"windows", OptionalString(index.app.windowsRelease)}})},
              {"signature", MakeJsonString(index.app.signatureValid ? "valid" : "invalid")}})},
        {"description", MakeJsonString(index.description)},
        {"name", MakeJsonString(index.name)},
    }));
  }
  return hoistwarden::MakeJsonArray(std::move(entries));
}

}  // namespace glowmere_tools
