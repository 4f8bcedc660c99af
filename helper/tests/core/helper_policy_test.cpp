/*
 * Tests the parsing of a helper policy from JSON text, the code given for each kind of refusal,
 * and the separate check of a single install root. The policy tests start from ValidPolicy, change
 * one aspect of the object, serialize it with Text and hand the result to ParseHelperPolicy.
 * PolicyRefusal turns the outcome into a string, so accepted and refused policies can be compared
 * in the same way. Because parsing stops at the first failing check, several cases also fix the
 * order of the checks.
 */
#include "core/helper_policy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/helper_policy_error.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/sha256_hasher.h"

namespace hoistwarden::core {
namespace {

// Serves both as the package id inside ValidPolicy and as the expected id that PolicyRefusal
// passes, so the two match unless a case changes one.
const std::string kPackageId = "com.example.glowmere";
// 32 bytes of 0x01 in canonical padded base64.
const std::string kKeyBase64 = "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=";

JsonValue Str(const std::string& text) {
  return MakeJsonString(text);
}

JsonValue Strings(const std::vector<std::string>& texts) {
  JsonArray items;
  for (const std::string& text : texts) items.push_back(Str(text));
  return MakeJsonArray(std::move(items));
}

JsonValue Signer(const std::string& kind, const std::string& value) {
  return MakeJsonObject({{"kind", Str(kind)}, {"value", Str(value)}});
}

// The defaults give a key entry that parses, so a case names only the arguments up to the one it
// spoils.
JsonValue Key(const std::string& id, const std::string& algorithm = "ed25519",
              const std::string& base64 = kKeyBase64) {
  return MakeJsonObject(
      {{"keyId", Str(id)}, {"algorithm", Str(algorithm)}, {"publicKeyBase64", Str(base64)}});
}

JsonValue Strategy(const std::string& strategy, const std::string& provider) {
  return MakeJsonObject({{"strategy", Str(strategy)}, {"provider", Str(provider)}});
}

// A protected policy that parses; each case changes one thing.
JsonObject ValidPolicy() {
  // The two install roots differ only in the case of one letter. The policy must still parse,
  // which shows that the duplicate check compares roots with case.
  return {{"policyVersion", MakeJsonInteger(3)},
          {"policyId", Str("glowmere-release")},
          {"applicationPackageId", Str(kPackageId)},
          {"helperServiceId", Str("hoistwarden")},
          {"allowedApplicationSigner", Signer("authenticodePublisher", "Brightfold Inc")},
          {"allowedHelperSigner", Signer("sha256", std::string(64, 'c'))},
          {"allowedTargetClasses", Strings({"protectedApplication", "applicationDirectory"})},
          {"allowedInstallRoots", Strings({"/opt/glowmere", "/opt/Glowmere"})},
          {"releaseRootPublicKeys", MakeJsonArray({Key("release-2026")})},
          {"allowedStrategies", MakeJsonArray({Strategy("directoryReplace", "platformDirectory")})},
          {"minimumHelperProtocolVersion", MakeJsonInteger(1)}};
}

// Takes the object form the cases edit and yields the canonical text, so a changed policy passes
// through the real JSON parser instead of being checked as an object.
std::string Text(const JsonObject& policy) {
  return SerializeCanonicalJson(MakeJsonObject(policy));
}

// Returns the refusal code, or "parsed" when nothing is thrown. Only HelperPolicyError is caught:
// an exception of another type escapes and fails the test, so a JSON error must already have been
// turned into a policy code by the parser.
std::string PolicyRefusal(const std::string& text, std::int64_t minimum = 1) {
  try {
    ParseHelperPolicy(text, kPackageId, minimum);
  } catch (const HelperPolicyError& error) {
    // The code doubles as the exception's message, so a log that prints only what() still shows
    // it.
    EXPECT_EQ(error.code(), error.what());
    return error.code();
  }
  return "parsed";
}

TEST(HelperPolicy, ParsesEveryMemberInFileOrderWithItsCanonicalDigest) {
  // White space and another key order give the same canonical text as the canonical file.
  const std::string text = Text(ValidPolicy());
  // The trailing comma is part of the search text, so this member must not be the last one in the
  // canonical order. If it were not found, erase would throw std::out_of_range.
  const std::string moved = "\"minimumHelperProtocolVersion\":1,";
  std::string spaced = text;
  spaced.erase(spaced.find(moved), moved.size());
  // Puts the removed member first, with white space around it; substr(1) drops the old opening
  // brace, which the new prefix supplies again.
  spaced = "{ \"minimumHelperProtocolVersion\" : 1 ,\n\t" + spaced.substr(1) + "\n";
  const HelperPolicy policy = ParseHelperPolicy(spaced, kPackageId, 1);
  EXPECT_EQ(policy.policyVersion, 3);
  EXPECT_EQ(policy.policyId, "glowmere-release");
  EXPECT_EQ(policy.applicationPackageId, kPackageId);
  EXPECT_EQ(policy.helperServiceId, "hoistwarden");
  EXPECT_EQ(policy.allowedApplicationSigner.value, "Brightfold Inc");
  EXPECT_EQ(policy.allowedHelperSigner.kind, "sha256");
  EXPECT_EQ(policy.allowedTargetClasses,
            (std::vector<std::string>{"protectedApplication", "applicationDirectory"}));
  EXPECT_EQ(policy.allowedInstallRoots, (std::vector<std::string>{"/opt/glowmere", "/opt/Glowmere"}));
  ASSERT_EQ(policy.releaseRootPublicKeys.size(), 1u);
  EXPECT_EQ(policy.releaseRootPublicKeys[0].publicKeyBase64, kKeyBase64);
  ASSERT_EQ(policy.allowedStrategies.size(), 1u);
  EXPECT_EQ(policy.allowedStrategies[0].provider, "platformDirectory");
  EXPECT_EQ(policy.minimumHelperProtocolVersion, 1);
  // The stored text is the canonical one, not the spaced input that was parsed.
  EXPECT_EQ(policy.canonicalJson, text);
  // The digest covers the canonical text as well, so two files that differ only in layout or key
  // order share one digest.
  EXPECT_EQ(policy.canonicalSha256,
            Sha256Hex<std::runtime_error>(text, Sha256FailureMessages::Uniform("digest failed")));
}

// One refusal: change edits a fresh valid policy in place, and code is the full expected code,
// including the member path where the code carries one.
struct PolicyCase {
  const char* name;
  std::function<void(JsonObject&)> change;
  std::string code;
  // ValidPolicy has version 3, so the default of 1 never triggers the rollback check. One case
  // raises it to 4 to trigger that check; another lowers it to 0 so that version 0 can fail only
  // as an invalid integer.
  std::int64_t minimum = 1;
};

// Some codes are a prefix followed by the member concerned, such as kMissingField with
// "allowedHelperSigner.value". The prefix is a string_view and must become a string before the
// path can be appended.
std::string Path(std::string_view prefix, const std::string& path) {
  return std::string(prefix) + path;
}

// The rows follow the policy's members. Where an input breaks two rules, the expected code tells
// which check runs first: a signer of unknown kind "x509" with the value "?" is an invalid signer,
// not a wildcard one.
TEST(HelperPolicy, RefusesTheFirstFailingCheckWithItsCode) {
  const std::vector<PolicyCase> cases{
      {"version as a string", [](JsonObject& p) { p["policyVersion"] = Str("3"); },
       std::string(helper_policy_code::kInvalidPolicyJson)},
      {"one key too many", [](JsonObject& p) { p["zExtra"] = MakeJsonInteger(1); },
       Path(helper_policy_code::kUnknownField, "zExtra")},
      {"lowest missing key first",
       [](JsonObject& p) {
         // Two members are removed, and the one that sorts first is reported, although policyId is
         // erased first here.
         p.erase("policyId");
         p.erase("allowedStrategies");
       },
       Path(helper_policy_code::kMissingField, "allowedStrategies")},
      {"version 0 with minimum 0", [](JsonObject& p) { p["policyVersion"] = MakeJsonInteger(0); },
       Path(helper_policy_code::kInvalidInteger, "policyVersion"), 0},
      {"version below the minimum", [](JsonObject&) {}, std::string(helper_policy_code::kPolicyRollback), 4},
      {"two-character id", [](JsonObject& p) { p["policyId"] = Str("ab"); },
       Path(helper_policy_code::kInvalidIdentifier, "policyId")},
      {"129-character id", [](JsonObject& p) { p["policyId"] = Str(std::string(129, 'a')); },
       Path(helper_policy_code::kInvalidIdentifier, "policyId")},
      {"upper-case id", [](JsonObject& p) { p["helperServiceId"] = Str("Hoist"); },
       Path(helper_policy_code::kInvalidIdentifier, "helperServiceId")},
      {"id ending in a minus sign", [](JsonObject& p) { p["policyId"] = Str("abc-"); },
       Path(helper_policy_code::kInvalidIdentifier, "policyId")},
      {"blank id", [](JsonObject& p) { p["policyId"] = Str(" \t"); },
       Path(helper_policy_code::kInvalidString, "policyId")},
      {"another package id", [](JsonObject& p) { p["applicationPackageId"] = Str("com.example.other"); },
       std::string(helper_policy_code::kApplicationPackageIdMismatch)},
      {"signer as an array", [](JsonObject& p) { p["allowedHelperSigner"] = Strings({"sha256"}); },
       std::string(helper_policy_code::kInvalidPolicyJson)},
      {"signer without a value",
       [](JsonObject& p) {
         // The path names the member inside the signer, so the reader can tell which of the two
         // signers is incomplete.
         p["allowedHelperSigner"] = MakeJsonObject({{"kind", Str("sha256")}});
       },
       Path(helper_policy_code::kMissingField, "allowedHelperSigner.value")},
      {"upper-case sha256 signer",
       [](JsonObject& p) { p["allowedHelperSigner"] = Signer("sha256", std::string(64, 'C')); },
       std::string(helper_policy_code::kInvalidSigner)},
      {"wildcard publisher",
       [](JsonObject& p) { p["allowedApplicationSigner"] = Signer("authenticodePublisher", "Bright*"); },
       std::string(helper_policy_code::kWildcardSigner)},
      {"unknown kind before wildcard",
       [](JsonObject& p) { p["allowedApplicationSigner"] = Signer("x509", "?"); },
       std::string(helper_policy_code::kInvalidSigner)},
      {"blank helper signer value", [](JsonObject& p) { p["allowedHelperSigner"] = Signer("sha256", "   "); },
       Path(helper_policy_code::kInvalidString, "allowedHelperSigner.value")},
      {"no target class", [](JsonObject& p) { p["allowedTargetClasses"] = Strings({}); },
       Path(helper_policy_code::kInvalidArray, "allowedTargetClasses")},
      {"unknown target class", [](JsonObject& p) { p["allowedTargetClasses"] = Strings({"everything"}); },
       std::string(helper_policy_code::kUnknownTargetClass)},
      {"target class twice",
       [](JsonObject& p) {
         p["allowedTargetClasses"] = Strings({"applicationDirectory", "applicationDirectory"});
       },
       std::string(helper_policy_code::kDuplicateTargetClass)},
      {"install root twice",
       [](JsonObject& p) {
         p["allowedInstallRoots"] = Strings({"/opt/a", "/opt/a"});
       },
       std::string(helper_policy_code::kDuplicateInstallRoot)},
      {"empty key list", [](JsonObject& p) { p["releaseRootPublicKeys"] = MakeJsonArray({}); },
       std::string(helper_policy_code::kEmptyReleaseRootPublicKeys)},
      {"key without an id",
       [](JsonObject& p) {
         // The path for a list entry carries no index: it is releaseRootPublicKeys.keyId whichever
         // key lacks the id.
         p["releaseRootPublicKeys"] = MakeJsonArray(
             {MakeJsonObject({{"algorithm", Str("ed25519")}, {"publicKeyBase64", Str(kKeyBase64)}})});
       },
       Path(helper_policy_code::kMissingField, "releaseRootPublicKeys.keyId")},
      {"key id with a slash", [](JsonObject& p) { p["releaseRootPublicKeys"] = MakeJsonArray({Key("a/b")}); },
       std::string(helper_policy_code::kInvalidReleaseKeyId)},
      {"key id twice",
       [](JsonObject& p) {
         // Both entries also hold the same key bytes, but the code names the repeated id.
         p["releaseRootPublicKeys"] = MakeJsonArray({Key("k"), Key("k")});
       },
       std::string(helper_policy_code::kDuplicateReleaseKeyId)},
      {"capital algorithm",
       [](JsonObject& p) { p["releaseRootPublicKeys"] = MakeJsonArray({Key("k", "Ed25519")}); },
       std::string(helper_policy_code::kInvalidReleaseKeyAlgorithm)},
      {"key as a number",
       [](JsonObject& p) {
         // A value of the wrong JSON type has a code of its own here, unlike a policyVersion given
         // as a string, which is refused as invalid policy JSON.
         p["releaseRootPublicKeys"] = MakeJsonArray({MakeJsonObject(
             {{"keyId", Str("k")}, {"algorithm", Str("ed25519")}, {"publicKeyBase64", MakeJsonInteger(1)}})});
       },
       std::string(helper_policy_code::kInvalidPublicKeyType)},
      {"key without padding",
       [](JsonObject& p) {
         // Keeps 43 of the 44 characters, which removes just the "=". A lenient decoder would
         // still find 32 bytes, so this requires the padding.
         p["releaseRootPublicKeys"] = MakeJsonArray({Key("k", "ed25519", kKeyBase64.substr(0, 43))});
       },
       std::string(helper_policy_code::kEmptyReleaseRootPublicKey)},
      {"key with bits under the padding",
       [](JsonObject& p) {
         std::string base64 = kKeyBase64;
         // The 32 bytes fill 256 of the 258 bits in 43 characters, so the last two bits of index
         // 42 are spare. 'E' is 000100 and 'F' is 000101, which sets one of them. Accepting it
         // would allow a second spelling of the same key.
         base64[42] = 'F';
         p["releaseRootPublicKeys"] = MakeJsonArray({Key("k", "ed25519", base64)});
       },
       std::string(helper_policy_code::kEmptyReleaseRootPublicKey)},
      {"key of 31 bytes",
       [](JsonObject& p) {
         // Forty characters give 30 bytes and "AA==" gives one more, so the base64 is well formed
         // and only the length of 31 is wrong.
         p["releaseRootPublicKeys"] = MakeJsonArray({Key("k", "ed25519", std::string(40, 'A') + "AA==")});
       },
       std::string(helper_policy_code::kEmptyReleaseRootPublicKey)},
      {"key of 33 bytes",
       [](JsonObject& p) {
         // 44 characters without padding decode to 33 bytes. The text is as long as that of a
         // valid key, so the decoded length has to be checked, not the length of the text.
         p["releaseRootPublicKeys"] = MakeJsonArray({Key("k", "ed25519", std::string(44, 'A'))});
       },
       std::string(helper_policy_code::kEmptyReleaseRootPublicKey)},
      {"empty key",
       [](JsonObject& p) { p["releaseRootPublicKeys"] = MakeJsonArray({Key("k", "ed25519", "")}); },
       std::string(helper_policy_code::kEmptyReleaseRootPublicKey)},
      {"no strategy", [](JsonObject& p) { p["allowedStrategies"] = MakeJsonArray({}); },
       std::string(helper_policy_code::kEmptyAllowedStrategies)},
      {"unknown strategy",
       [](JsonObject& p) { p["allowedStrategies"] = MakeJsonArray({Strategy("copy", "apt")}); },
       std::string(helper_policy_code::kUnknownStrategy)},
      {"provider of another strategy",
       [](JsonObject& p) {
         // Both names are known, but platformFile does not belong to this strategy, so they are
         // judged as a pair and not one by one.
         p["allowedStrategies"] = MakeJsonArray({Strategy("verifiedInstallerHandoff", "platformFile")});
       },
       std::string(helper_policy_code::kStrategyProviderMismatch)},
      {"same pair twice",
       [](JsonObject& p) {
         p["allowedStrategies"] = MakeJsonArray({Strategy("directoryReplace", "platformDirectory"),
                                                 Strategy("directoryReplace", "platformDirectory")});
       },
       std::string(helper_policy_code::kDuplicateAllowedStrategy)},
      {"protocol version 0", [](JsonObject& p) { p["minimumHelperProtocolVersion"] = MakeJsonInteger(0); },
       Path(helper_policy_code::kInvalidInteger, "minimumHelperProtocolVersion")},
      {"portable policy with a protected class",
       [](JsonObject& p) {
         // With no install roots the policy is a portable one, and a single protected class is
         // enough to refuse it even beside sameUserWritable.
         p["allowedInstallRoots"] = Strings({});
         p["allowedTargetClasses"] = Strings({"sameUserWritable", "protectedApplication"});
       },
       std::string(helper_policy_code::kPortablePolicyRequestsElevation)},
      {"portable policy with the installer",
       [](JsonObject& p) {
         // The class is fine for a portable policy this time, so the refusal comes from the
         // installer strategy alone, although directoryReplace stands before it.
         p["allowedInstallRoots"] = Strings({});
         p["allowedTargetClasses"] = Strings({"sameUserWritable"});
         p["allowedStrategies"] = MakeJsonArray({Strategy("directoryReplace", "platformDirectory"),
                                                 Strategy("verifiedInstallerHandoff", "windowsInno")});
       },
       std::string(helper_policy_code::kPortablePolicyRequestsElevation)},
  };
  for (const PolicyCase& row : cases) {
    SCOPED_TRACE(row.name);
    // A new copy for each row keeps one case's change out of the next.
    JsonObject policy = ValidPolicy();
    row.change(policy);
    EXPECT_EQ(PolicyRefusal(Text(policy), row.minimum), row.code);
  }
  // Well-formed JSON that is not an object gets the same code as broken JSON.
  EXPECT_EQ(PolicyRefusal("[]"), helper_policy_code::kInvalidPolicyJson);
  // PolicyRefusal always expects kPackageId, so testing another expected id needs a direct call.
  // The id differs from the policy's only in one capital letter, which must not match.
  try {
    ParseHelperPolicy(Text(ValidPolicy()), "com.example.Glowmere", 1);
    ADD_FAILURE() << "an expected id in another case matched";
  } catch (const HelperPolicyError& error) {
    EXPECT_EQ(error.code(), helper_policy_code::kApplicationPackageIdMismatch);
  }
  // Text after the closing brace is refused rather than ignored.
  EXPECT_EQ(PolicyRefusal(Text(ValidPolicy()) + "x"), helper_policy_code::kInvalidPolicyJson);
}

// These sit right beside refused forms: 128 characters pass where 129 fail, and one character
// passes although "ab" with two does not.
TEST(HelperPolicy, AcceptsTheBoundaryForms) {
  const std::vector<std::pair<const char*, std::function<void(JsonObject&)>>> cases{
      {"one-character id", [](JsonObject& p) { p["policyId"] = Str("a"); }},
      {"128-character id", [](JsonObject& p) { p["policyId"] = Str(std::string(128, 'a')); }},
      {"both installer providers",
       [](JsonObject& p) {
         // The strategy is repeated with different providers, which is allowed because duplicates
         // are judged by the pair.
         p["allowedStrategies"] = MakeJsonArray({Strategy("verifiedInstallerHandoff", "windowsInno"),
                                                 Strategy("verifiedInstallerHandoff", "macosInstaller")});
       }},
      {"portable policy",
       [](JsonObject& p) {
         // The counterpart of the refused portable policies: an empty root list is accepted when
         // the class is sameUserWritable and the strategy is still directoryReplace.
         p["allowedInstallRoots"] = Strings({});
         p["allowedTargetClasses"] = Strings({"sameUserWritable"});
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    JsonObject policy = ValidPolicy();
    change(policy);
    EXPECT_EQ(PolicyRefusal(Text(policy)), "parsed");
  }
}

// A root must start with "/" and name something below it. Bare drives such as "C:" count as a
// whole file system, while a longer drive path or a server share is refused as relative. Repeated
// and trailing separators pass, but wildcards and dot segments do not, even when "/opt\..\etc"
// writes them with backslashes.
TEST(CheckPolicyInstallRoot, AcceptsOnlyAbsolutePosixRootsBelowTheRootFileSystem) {
  const struct {
    std::string root;
    std::string_view code;
  } cases[] = {
      {"/opt/app", {}},
      {"/opt//app/", {}},
      {"/opt/App", {}},
      {"/", helper_policy_code::kRootFilesystemAuthorization},
      {"//", helper_policy_code::kRootFilesystemAuthorization},
      {"C:", helper_policy_code::kRootFilesystemAuthorization},
      {"C:/", helper_policy_code::kRootFilesystemAuthorization},
      {"C:\\", helper_policy_code::kRootFilesystemAuthorization},
      {"C:\\Program Files\\App", helper_policy_code::kRelativeInstallRoot},
      {"opt/app", helper_policy_code::kRelativeInstallRoot},
      {"\\\\server\\share\\app", helper_policy_code::kRelativeInstallRoot},
      {"C:App", helper_policy_code::kRelativeInstallRoot},
      {"", helper_policy_code::kRelativeInstallRoot},
      {"/opt/*", helper_policy_code::kInvalidInstallRoot},
      {"/opt/ap?", helper_policy_code::kInvalidInstallRoot},
      {"/opt/../etc", helper_policy_code::kInvalidInstallRoot},
      {"/opt/./app", helper_policy_code::kInvalidInstallRoot},
      {"/opt\\..\\etc", helper_policy_code::kInvalidInstallRoot},
      {"/opt/..", helper_policy_code::kInvalidInstallRoot},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.root);
    // Stays empty when the root is accepted, which matches the empty code in the first three rows.
    std::string refusal;
    try {
      CheckPolicyInstallRoot(row.root);
    } catch (const HelperPolicyError& error) {
      refusal = error.code();
    }
    EXPECT_EQ(refusal, row.code);
  }
}

}  // namespace
}  // namespace hoistwarden::core
