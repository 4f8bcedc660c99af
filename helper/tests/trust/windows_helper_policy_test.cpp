/*
 * Checks how a helper policy view is built, classified and queried, and how a sealed policy text
 * is loaded into one. The construction test starts from one of two accepted input sets, portable
 * or privileged, changes a single input through With(), and compares both the refusal message and
 * the resulting classification. The authorization and move tests then query a built view directly.
 * The loading test writes a canonical policy text, takes its digest from the policy parser, and
 * alters one argument per refusal.
 */
#include "trust/windows_helper_policy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/helper_policy_error.h"
#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "error_message.h"
#include "trust/windows_helper_policy_error.h"

namespace hoistwarden::trust {
namespace {

using testing::ErrorMessage;
using testing::kNoError;

// Sixty-four lower-case hex digits, the length of a SHA-256 digest in text. The round brackets
// matter: with braces the string would hold just two characters. The two digests differ, so taking
// one for the other shows up.
const std::string kHelperDigest(64, 'a');
const std::string kApplicationDigest(64, 'b');

// The constructor's inputs, so that each row changes one thing.
struct ViewInputs {
  WindowsHelperPolicyTexts texts;
  std::vector<std::string> installRoots;
  std::vector<std::string> targetClasses;
  // Both accepted input sets keep this one key, so the row that clears the list shows that a
  // policy without release keys is refused.
  std::vector<core::ReleaseRootPublicKey> releaseKeys{{"release-2026", "ed25519", "AQ=="}};
  std::vector<core::AllowedStrategy> strategies{{"directoryReplace", "platformDirectory"}};
  std::uint64_t minimumVersion = 1;

  // A refusal is thrown from here, so the call must sit inside the callable given to ErrorMessage.
  // Being const, it can be called on the rows of the const table.
  WindowsHelperPolicy build() const {
    return WindowsHelperPolicy(texts, installRoots, targetClasses, releaseKeys, strategies, minimumVersion);
  }
};

ViewInputs Portable() {
  ViewInputs inputs;
  // Filled by position: the policy, package and service ids, then kind and value of the
  // application signer, kind and value of the helper signer, and the helper digest. The helper
  // digest stands twice because a portable policy names the helper by it: the signer value must
  // equal helperSha256, and a last digit of 9 instead of a is refused.
  inputs.texts = {"glowmere-user", "com.example.glowmere", "hoistwarden", "sha256", kApplicationDigest,
                  "sha256",        kHelperDigest,          kHelperDigest};
  // A portable policy has this target class alone and leaves installRoots empty; adding a second
  // class or a root turns it into a refused one.
  inputs.targetClasses = {"sameUserWritable"};
  inputs.strategies = {{"directoryReplace", "platformDirectory"}, {"singleFileReplace", "platformFile"}};
  return inputs;
}

ViewInputs Privileged() {
  ViewInputs inputs;
  // Both signers are of the publisher kind here. Changing just the application signer to sha256
  // makes the pair mixed, which is refused and not read as portable.
  inputs.texts = {"glowmere-release", "com.example.glowmere",  "hoistwarden",    "authenticodePublisher",
                  "Brightfold Inc",   "authenticodePublisher", "Brightfold Inc", kHelperDigest};
  inputs.installRoots = {"/opt/glowmere"};
  inputs.targetClasses = {"protectedApplication"};
  return inputs;
}

struct PolicyRow {
  const char* name;
  ViewInputs inputs;
  std::string expected;  // the message, or kNoError
  // Stays false in the rows that expect a refusal, matching the test's local flag, which keeps its
  // initial value when the constructor throws.
  bool portable = false;
};

// Takes the inputs by value, so the change touches this copy and the result can go straight into
// the table.
ViewInputs With(ViewInputs inputs, const std::function<void(ViewInputs&)>& change) {
  change(inputs);
  return inputs;
}

// The messages also pin the order of the checks. With the helper digest in upper case the signer
// value no longer equals it either, yet the row expects the message of the general check and not
// the portable one, so the general check has to run first.
TEST(WindowsHelperPolicy, ConstructionValidatesAndClassifiesInOrder) {
  const std::vector<PolicyRow> rows = {
      {"portable", Portable(), kNoError, true},
      {"privileged", Privileged(), kNoError, false},
      {"portable with the helper digest in upper case",
       With(Portable(), [](ViewInputs& in) { in.texts.helperSha256 = std::string(64, 'A'); }),
       std::string(helper_policy_view_message::kRequiresExactPublishers)},
      {"helper signer one digit off the helper digest",
       With(Portable(), [](ViewInputs& in) { in.texts.helperSignerValue.back() = '9'; }),
       std::string(helper_policy_view_message::kPortableElevationRejected)},
      {"sha256 signers with a root",
       With(Portable(), [](ViewInputs& in) { in.installRoots = {"/opt/glowmere"}; }),
       std::string(helper_policy_view_message::kPortableElevationRejected)},
      {"root \"/\"",
       With(Privileged(),
            [](ViewInputs& in) {
              // The valid root comes first so that a check of the first entry alone would miss the
              // "/" behind it.
              in.installRoots = {"/opt/a", "/"};
            }),
       std::string(helper_policy_view_message::kInstallRootsNotFixed)},
      {"root of slashes only", With(Privileged(), [](ViewInputs& in) { in.installRoots = {"///"}; }),
       std::string(helper_policy_view_message::kInstallRootsNotFixed)},
      {"relative root", With(Privileged(), [](ViewInputs& in) { in.installRoots = {"opt/glowmere"}; }),
       std::string(helper_policy_view_message::kInstallRootsNotFixed)},
      {"drive-letter root", With(Privileged(), [](ViewInputs& in) { in.installRoots = {"C:/Apps"}; }),
       std::string(helper_policy_view_message::kInstallRootsNotFixed)},
      {"minimum protocol version 2, portable",
       With(Portable(), [](ViewInputs& in) { in.minimumVersion = 2; }),
       std::string(helper_policy_view_message::kRequiresExactPublishers)},
      {"minimum protocol version 2, privileged",
       With(Privileged(), [](ViewInputs& in) { in.minimumVersion = 2; }),
       std::string(helper_policy_view_message::kRequiresExactPublishers)},
      {"empty policy id", With(Privileged(), [](ViewInputs& in) { in.texts.policyId.clear(); }),
       std::string(helper_policy_view_message::kRequiresExactPublishers)},
      {"no release keys", With(Privileged(), [](ViewInputs& in) { in.releaseKeys.clear(); }),
       std::string(helper_policy_view_message::kRequiresExactPublishers)},
      {"privileged with a sha256 application signer",
       With(Privileged(), [](ViewInputs& in) { in.texts.applicationSignerKind = "sha256"; }),
       std::string(helper_policy_view_message::kPortableElevationRejected)},
      {"portable with a second target class",
       With(Portable(), [](ViewInputs& in) { in.targetClasses.push_back("protectedApplication"); }),
       std::string(helper_policy_view_message::kPortableElevationRejected)},
      {"portable with an installer strategy",
       With(Portable(),
            [](ViewInputs& in) {
              // The two pairs already present are accepted, so the appended one is what causes the
              // refusal. The next test shows the same pair accepted in a privileged policy.
              in.strategies.push_back({"installer", "inno"});
            }),
       std::string(helper_policy_view_message::kPortableElevationRejected)},
  };
  for (const PolicyRow& row : rows) {
    SCOPED_TRACE(row.name);
    bool portable = false;
    // The flag is assigned inside the callable, so it changes just when the constructor returns,
    // and a refused row compares the untouched false below.
    EXPECT_EQ(ErrorMessage<WindowsHelperPolicyError>([&] { portable = row.inputs.build().portable(); }),
              row.expected);
    EXPECT_EQ(portable, row.portable);
  }
}

TEST(WindowsHelperPolicy, AuthorizesOnlyTheListedStrategyProviderPairsForVersionOne) {
  ViewInputs inputs = Privileged();
  inputs.targetClasses = {"protectedApplication", "applicationDirectory"};
  // Two pairs with no word in common let the table cross them: directoryReplace with inno uses two
  // listed words, but from different pairs, and must be refused.
  inputs.strategies = {{"directoryReplace", "platformDirectory"}, {"installer", "inno"}};
  const WindowsHelperPolicy policy = inputs.build();
  struct Case {
    std::int64_t version;
    const char* targetClass;
    const char* strategy;
    const char* provider;
    bool authorized;
  };
  // The two accepted rows cover both classes and both pairs. Each later row departs from an
  // accepted request in one respect: a crossed pair, an unlisted class, a class differing in
  // letter case, or a version just above or below 1.
  for (const Case& c : std::vector<Case>{
           {1, "protectedApplication", "directoryReplace", "platformDirectory", true},
           {1, "applicationDirectory", "installer", "inno", true},
           {1, "protectedApplication", "directoryReplace", "inno", false},
           {1, "protectedApplication", "installer", "platformDirectory", false},
           {1, "sameUserWritable", "directoryReplace", "platformDirectory", false},
           {1, "ProtectedApplication", "directoryReplace", "platformDirectory", false},
           {2, "protectedApplication", "directoryReplace", "platformDirectory", false},
           {0, "protectedApplication", "directoryReplace", "platformDirectory", false},
       }) {
    SCOPED_TRACE(std::string(c.targetClass) + " " + c.strategy + " " + c.provider + " v" +
                 std::to_string(c.version));
    EXPECT_EQ(policy.authorizes(c.version, c.targetClass, c.strategy, c.provider), c.authorized);
  }
}

TEST(WindowsHelperPolicy, AMovedFromViewIsEmpty) {
  // Must not be const, or the std::move below would quietly copy and leave the source full.
  WindowsHelperPolicy policy = Privileged().build();
  const WindowsHelperPolicy moved = std::move(policy);
  EXPECT_EQ(moved.installRoots(), std::vector<std::string>{"/opt/glowmere"});
  EXPECT_TRUE(policy.installRoots().empty());  // NOLINT(bugprone-use-after-move): what a move leaves
  EXPECT_TRUE(policy.texts().policyId.empty());
  // The same request is authorized by a privileged view that still holds its contents, so the
  // refusal shows that a moved-from view grants nothing.
  EXPECT_FALSE(policy.authorizes(1, "protectedApplication", "directoryReplace", "platformDirectory"));
}

// A sealed privileged policy text, canonical.
std::string PolicyText(const std::vector<std::string>& roots) {
  auto text = [](const char* value) { return MakeJsonString(value); };
  auto signer = [&](const char* kind, const char* value) {
    return MakeJsonObject({{"kind", text(kind)}, {"value", text(value)}});
  };
  JsonArray rootItems;
  for (const std::string& root : roots) {
    rootItems.push_back(MakeJsonString(root));
  }
  // The text goes to the loader as it is, so it has to be in canonical form to the byte; that is
  // why it is serialized and not written out by hand.
  return SerializeCanonicalJson(MakeJsonObject({
      {"policyVersion", MakeJsonInteger(3)},
      {"policyId", text("glowmere-release")},
      {"applicationPackageId", text("com.example.glowmere")},
      {"helperServiceId", text("hoistwarden")},
      {"allowedApplicationSigner", signer("authenticodePublisher", "Brightfold Inc")},
      {"allowedHelperSigner", signer("authenticodePublisher", "Brightfold Inc")},
      {"allowedTargetClasses", MakeJsonArray({text("protectedApplication")})},
      {"allowedInstallRoots", MakeJsonArray(std::move(rootItems))},
      {"releaseRootPublicKeys",
       MakeJsonArray(
           {MakeJsonObject({{"keyId", text("release-2026")},
                            {"algorithm", text("ed25519")},
                            {"publicKeyBase64", text("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=")}})})},
      {"allowedStrategies", MakeJsonArray({MakeJsonObject({{"strategy", text("directoryReplace")},
                                                           {"provider", text("platformDirectory")}})})},
      {"minimumHelperProtocolVersion", MakeJsonInteger(1)},
  }));
}

TEST(LoadSealedWindowsHelperPolicy, AcceptsOnlyTheExactCanonicalTextWithItsSealedDigest) {
  const std::string text = PolicyText({"/opt/glowmere", "/usr/lib/glowmere"});
  // Taken from the parser and not written as a constant, so a change to PolicyText needs no new
  // digest here.
  const std::string sealed = core::ParseHelperPolicy(text, "com.example.glowmere", 1).canonicalSha256;
  const WindowsHelperPolicy policy =
      LoadSealedWindowsHelperPolicy(text, sealed, "com.example.glowmere", kHelperDigest);
  EXPECT_FALSE(policy.portable());
  EXPECT_EQ(policy.installRoots(), (std::vector<std::string>{"/opt/glowmere", "/usr/lib/glowmere"}));
  // The policy text does not contain the helper digest; it reaches the view through the loader's
  // last argument.
  EXPECT_EQ(policy.texts().helperSha256, kHelperDigest);
  EXPECT_EQ(policy.texts().helperSignerValue, "Brightfold Inc");

  const std::string mismatch(helper_policy_view_message::kSealedDigestMismatch);
  // The added newline leaves the JSON value as it was, but the bytes differ from the sealed ones,
  // and the loader reports that as a digest mismatch.
  EXPECT_EQ(ErrorMessage<WindowsHelperPolicyError>([&] {
              LoadSealedWindowsHelperPolicy(text + "\n", sealed, "com.example.glowmere", kHelperDigest);
            }),
            mismatch);
  EXPECT_EQ(ErrorMessage<WindowsHelperPolicyError>([&] {
              // The reverse case: the text is unchanged and the digest has the right length but is
              // not the one sealed for it.
              LoadSealedWindowsHelperPolicy(text, std::string(64, '0'), "com.example.glowmere",
                                            kHelperDigest);
            }),
            mismatch);
  // The parser's own refusals pass through unchanged.
  EXPECT_EQ(ErrorMessage<core::HelperPolicyError>(
                [&] { LoadSealedWindowsHelperPolicy(text, sealed, "com.example.other", kHelperDigest); }),
            "applicationPackageIdMismatch");
}

}  // namespace
}  // namespace hoistwarden::trust
