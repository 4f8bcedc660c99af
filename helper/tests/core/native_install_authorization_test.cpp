/*
 * Checks AuthorizeNativeInstall by starting from inputs that it accepts and changing as little as
 * each case needs. The fixture writes and seals a staged update, has its provenance verified, and
 * fills in a policy and a request that agree with it. Each refusal is compared by its message,
 * which shows which check answered and not just that one did. The table of install routes is
 * tested on its own, without a stage.
 */
#include "core/native_install_authorization.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/json_error.h"
#include "core/native_install_authorization_error.h"
#include "core/release_descriptor_messages.h"
#include "core/stage_inventory.h"
#include "staged_update_fixture.h"

namespace hoistwarden::core {
namespace {

using hoistwarden::testing::StagedUpdate;
using hoistwarden::testing::TestSha256Hex;

// The policy's key and the request's signed descriptor both carry this id; a case below changes
// only the request's side and is refused.
constexpr const char* kKeyId = "release-ecb9e935f082a387db063fd8";
// The stage identity, the request and the descriptor inside the manifest must all name this
// digest.
const std::string kArtifactSha256 = "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7";

// Reads in binary mode because digests and signatures cover exact bytes, which a text mode that
// converts line ends would change. A file that cannot be opened is recorded as a failure and
// yields an empty string, since EXPECT_TRUE does not stop the test.
std::string ReadVector(const std::string& relative) {
  std::ifstream in(std::filesystem::path(GLOWMERE_TESTDATA_DIR) / "release" / relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Everything the authorization core is given, from a stage that verified; each case changes one thing.
struct Authorization {
  NativeInstallRequestV1 request;
  NativeInstallAuthorizationPolicy policy;
  std::string platform{kNativeInstallPlatform};
  std::string manifest;
  // What verifying the stage's marker returned. The cases alter it directly, without touching the
  // files of the stage.
  StageProvenance provenance;
  // Digest of the stage's marker. The request has to repeat it in stage.provenanceSha256, and it
  // must be lower-case hex.
  std::string expectedProvenanceSha256;
  AuthorizationSha256Function sha256 = TestSha256Hex;

  // Stages another descriptor text: the provenance and the request follow it, as the update client
  // would have written them.
  void useManifest(const std::string& text) {
    manifest = text;
    // The three digests move together because a stale one would be refused as a binding mismatch
    // or a changed signed field, before the check that a case is meant to reach. The signature in
    // the request stays as it was.
    const std::string digest = TestSha256Hex(text);
    provenance.descriptorSha256 = digest;
    request.signedDescriptor.canonicalSha256 = digest;
    request.desiredIdentity.packageIdentitySha256 = digest;
  }

  // Turns the outcome into text, so that acceptance and refusal can be compared in the same way.
  // Only NativeInstallAuthorizationError is caught: an error of a lower layer, such as a
  // JsonError, has to arrive already wrapped in it, or it escapes and fails the test.
  std::string run() const {
    try {
      AuthorizeNativeInstall(request, policy, platform, manifest, provenance, expectedProvenanceSha256,
                             sha256);
    } catch (const NativeInstallAuthorizationError& error) {
      return error.what();
    }
    return "authorized";
  }
};

class NativeInstallAuthorizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string manifest = ReadVector("zip-minimal/release.json");
    stage_.identity.packageId = "com.glowmere.app";
    // The stage has to name the digest of the manifest written into it; a provenance that names
    // another one is refused as a binding mismatch.
    stage_.identity.descriptorSha256 = TestSha256Hex(manifest);
    stage_.identity.artifactSha256 = kArtifactSha256;
    stage_.write(kReleaseManifestName, manifest);
    stage_.write("glowmere/bin/glowmere-app", "the application");
    stage_.write("glowmere/lib/liblumen_lib.so", "the engine");
    stage_.seal();

    Authorization& a = authorized_;
    a.expectedProvenanceSha256 = stage_.markerSha256();
    // The provenance comes from the real verification of the sealed stage and is not filled in by
    // hand, so the cases start from what that step returns.
    a.provenance =
        VerifyStagedUpdateProvenance(stage_.pin(), a.expectedProvenanceSha256, StageSha256, 1 << 20);
    // Takes the manifest from the stage on disk, so the text handed to the authorization is the
    // staged one.
    std::ifstream in(stage_.pathOf(kReleaseManifestName), std::ios::binary);
    a.manifest = std::string((std::istreambuf_iterator<char>(in)), {});

    a.policy.policyId = "glowmere-release";
    a.policy.applicationPackageId = "com.glowmere.app";
    a.policy.allowedTargetClasses = {"protectedApplication"};
    a.policy.releaseRootPublicKeys = {{kKeyId, "ed25519", ReadVector("zip-minimal/public_key.b64")}};
    // Strategy and provider are allowed as a pair: the same strategy with platformFile as its
    // provider is denied below.
    a.policy.allowedStrategies = {{"directoryReplace", "platformDirectory"}};
    a.policy.minimumHelperProtocolVersion = 1;

    NativeInstallRequestV1& r = a.request;
    r.protocolVersion = 1;
    r.policyId = "glowmere-release";
    r.packageId = "com.glowmere.app";
    r.strategy = "directoryReplace";
    r.provider = "platformDirectory";
    r.target.targetClass = "protectedApplication";
    r.currentIdentity.version = "1.3.0";
    r.desiredIdentity.version = "1.4.0";
    // The request carries the SHA-256 of the nonce, not the nonce itself; a case below passes the
    // plain nonce and is refused.
    r.stage.ownershipNonce = TestSha256Hex(a.provenance.nonce);
    r.stage.provenanceSha256 = a.expectedProvenanceSha256;
    r.stage.artifactSha256 = kArtifactSha256;
    // The length is bound as well as the digest, and a request that names one byte more is
    // refused.
    r.stage.artifactLength = 1048576;
    r.signedDescriptor.signatureAlgorithm = "ed25519";
    r.signedDescriptor.keyId = kKeyId;
    r.signedDescriptor.signatureBase64 = ReadVector("zip-minimal/signature.b64");
    // Has to follow the assignment of a.provenance, which would overwrite the digest set here. The
    // argument is the very member that useManifest assigns to, which works because assigning a
    // std::string to itself leaves it unchanged.
    a.useManifest(a.manifest);
  }

  StagedUpdate stage_;
  // The accepted starting point. The tests work on copies of it, so its values stay as SetUp left
  // them.
  Authorization authorized_;
};

TEST_F(NativeInstallAuthorizationTest, AuthorizesAVerifiedStageAndReturnsItsDescriptor) {
  const Authorization& a = authorized_;
  const ReleaseDescriptor descriptor = AuthorizeNativeInstall(
      a.request, a.policy, a.platform, a.manifest, a.provenance, a.expectedProvenanceSha256, a.sha256);
  EXPECT_EQ(descriptor.packageId, "com.glowmere.app");
  EXPECT_EQ(descriptor.version, "1.4.0");
  EXPECT_EQ(descriptor.artifact.sha256, kArtifactSha256);

  Authorization withLineFeed = a;
  // The digests are not updated here, so they still cover the text without the line feed. One line
  // feed at the end must therefore be dropped before hashing; two, or a carriage return with one,
  // are refused below.
  withLineFeed.manifest += "\n";
  EXPECT_EQ(withLineFeed.run(), "authorized");
}

// The change receives the whole set of inputs, so a case can alter two sides together and get past
// an earlier check.
struct Refusal {
  const char* name;
  std::function<void(Authorization&)> change;
  std::string message;
};

void ExpectRefusals(const Authorization& authorized, const std::vector<Refusal>& cases) {
  for (const Refusal& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh copy; otherwise the change of one row would still be in place
    // for the next.
    Authorization a = authorized;
    row.change(a);
    EXPECT_EQ(a.run(), row.message);
  }
}

// Errors from reading JSON or base64 reach the caller as this prefix followed by their own text,
// as in the cases of the empty manifest and the malformed key.
std::string Failed(std::string_view reason) {
  return std::string(authorization_message::kFailedPrefix) + std::string(reason);
}

TEST_F(NativeInstallAuthorizationTest, RefusesThroughThePolicyGateAndTheManifestChecks) {
  // The policy gate gives one message for its different refusals, so the name of the row is what
  // tells them apart in a failure. The empty manifest keeps its old digests and still reports a
  // JSON error, so the text is parsed before its digest is compared.
  const std::string denied(authorization_message::kPolicyDenied);
  ExpectRefusals(
      authorized_,
      {
          {"no SHA-256 function", [](Authorization& a) { a.sha256 = nullptr; },
           std::string(authorization_message::kSha256Required)},
          {"protocol version 2", [](Authorization& a) { a.request.protocolVersion = 2; }, denied},
          {"policy needs protocol 2", [](Authorization& a) { a.policy.minimumHelperProtocolVersion = 2; },
           denied},
          {"another policy", [](Authorization& a) { a.request.policyId = "glowmere-beta"; }, denied},
          {"package not the policy's", [](Authorization& a) { a.request.packageId = "com.glowmere.other"; },
           denied},
          {"target class not allowed",
           [](Authorization& a) { a.request.target.targetClass = "sameUserWritable"; }, denied},
          {"strategy allowed with another provider",
           [](Authorization& a) { a.request.provider = "platformFile"; }, denied},
          {"two line feeds", [](Authorization& a) { a.manifest += "\n\n"; },
           std::string(authorization_message::kManifestNotCanonical)},
          {"carriage return and line feed", [](Authorization& a) { a.manifest += "\r\n"; },
           std::string(authorization_message::kManifestNotCanonical)},
          {"empty manifest", [](Authorization& a) { a.manifest.clear(); },
           Failed(json_message::kUnexpectedEnd)},
          {"member unknown to the descriptor",
           [](Authorization& a) {
             // Drops the closing brace and appends one more member, so {"a":1} would become
             // {"a":1,"zz":1}. The key sorts last, which keeps the text canonical JSON; the
             // refusal then comes from comparing it with the descriptor written back without the
             // unknown member.
             a.useManifest(a.manifest.substr(0, a.manifest.size() - 1) + ",\"zz\":1}");
           },
           std::string(authorization_message::kNormalizationChanged)},
      });
}

TEST_F(NativeInstallAuthorizationTest, RefusesEachBrokenBindingOfStageDescriptorAndRequest) {
  const std::string mismatch(authorization_message::kBindingMismatch);
  ExpectRefusals(
      authorized_,
      {
          {"expected digest not lower-case hex",
           [](Authorization& a) {
             // Both copies of the digest are changed alike, so they still agree and only the rule
             // on lower-case hex can refuse them.
             a.expectedProvenanceSha256[0] = 'A';
             a.request.stage.provenanceSha256 = a.expectedProvenanceSha256;
           },
           mismatch},
          {"another platform", [](Authorization& a) { a.platform = "windows"; }, mismatch},
          {"package not the descriptor's",
           [](Authorization& a) {
             // The policy changes along with the request, so the gate lets the package through and
             // the disagreement with the descriptor is what remains.
             a.request.packageId = "com.glowmere.other";
             a.policy.applicationPackageId = "com.glowmere.other";
           },
           mismatch},
          {"package not the stage's", [](Authorization& a) { a.provenance.packageId = "com.glowmere.other"; },
           mismatch},
          {"stage of another manifest",
           [](Authorization& a) { a.provenance.descriptorSha256 = std::string(64, '0'); }, mismatch},
          {"stage of another artifact",
           [](Authorization& a) { a.provenance.artifactSha256 = std::string(64, '0'); }, mismatch},
          {"ownership nonce not hashed",
           [](Authorization& a) { a.request.stage.ownershipNonce = a.provenance.nonce; }, mismatch},
          {"request names another marker",
           [](Authorization& a) { a.request.stage.provenanceSha256 = std::string(64, '0'); }, mismatch},
          {"request names another artifact",
           [](Authorization& a) { a.request.stage.artifactSha256 = std::string(64, '0'); }, mismatch},
          {"request names another length", [](Authorization& a) { a.request.stage.artifactLength += 1; },
           mismatch},
          {"route this platform does not install",
           [](Authorization& a) {
             // The policy is made to allow this route, so the gate passes it and the refusal has
             // to come from the table of supported routes.
             a.request.strategy = "verifiedInstallerHandoff";
             a.request.provider = "windowsInno";
             a.policy.allowedStrategies = {{"verifiedInstallerHandoff", "windowsInno"}};
           },
           mismatch},
      });
}

TEST_F(NativeInstallAuthorizationTest, RefusesChangedSignedFieldsUntrustedKeysAndBadSignatures) {
  const std::string changed(authorization_message::kSignedFieldsChanged);
  const std::string invalidKey(authorization_message::kInvalidKey);
  // Here the request disagrees with the descriptor, the key is unfit, or the signature fails, each
  // with its own message. In the last row useManifest updates the digests to the changed text, so
  // those bindings hold and the signature is what no longer fits. Algorithm names are compared
  // with their case, so Ed25519 is not ed25519.
  ExpectRefusals(
      authorized_,
      {
          {"unsigned descriptor",
           [](Authorization& a) { a.useManifest(ReadVector("unsigned/release.json")); }, changed},
          {"request names another manifest digest",
           [](Authorization& a) { a.request.signedDescriptor.canonicalSha256 = std::string(64, '0'); },
           changed},
          {"another algorithm",
           [](Authorization& a) { a.request.signedDescriptor.signatureAlgorithm = "Ed25519"; }, changed},
          {"another key id", [](Authorization& a) { a.request.signedDescriptor.keyId = "release-other"; },
           changed},
          {"another signature text",
           [](Authorization& a) {
             // The signature is first compared as text with the one in the descriptor, so a
             // different text counts as a changed field and not as malformed base64.
             a.request.signedDescriptor.signatureBase64 = ReadVector("bad-padding/signature.b64");
           },
           changed},
          {"another version", [](Authorization& a) { a.request.desiredIdentity.version = "1.4.1"; }, changed},
          {"another build number", [](Authorization& a) { a.request.desiredIdentity.buildNumber = 1; },
           changed},
          {"another package identity",
           [](Authorization& a) { a.request.desiredIdentity.packageIdentitySha256 = std::string(64, '0'); },
           changed},
          {"key algorithm Ed25519",
           [](Authorization& a) { a.policy.releaseRootPublicKeys[0].algorithm = "Ed25519"; },
           std::string(authorization_message::kUnsupportedKeyAlgorithm)},
          {"key of 31 bytes",
           [](Authorization& a) {
             // An Ed25519 public key has 32 bytes. This text is valid base64 but decodes to one
             // byte fewer, so the length check must refuse it, not the decoder.
             a.policy.releaseRootPublicKeys[0].publicKeyBase64 =
                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==";
           },
           invalidKey},
          {"key id twice",
           [](Authorization& a) {
             // The second entry equals the first in every field and is refused all the same: a key
             // id may occur only once in the policy.
             a.policy.releaseRootPublicKeys.push_back(a.policy.releaseRootPublicKeys[0]);
           },
           invalidKey},
          {"key not base64",
           [](Authorization& a) { a.policy.releaseRootPublicKeys[0].publicKeyBase64 = "A"; },
           Failed(descriptor_message::kBase64Length)},
          {"key not in the policy",
           [](Authorization& a) {
             a.policy.releaseRootPublicKeys[0].publicKeyBase64 =
                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
           },
           std::string(authorization_message::kSignatureRejected)},
          {"signature over other bytes",
           [](Authorization& a) { a.useManifest(ReadVector("changed-byte/release.json")); },
           std::string(authorization_message::kSignatureRejected)},
      });
}

// A route is a combination of platform, artifact kind, strategy and provider, and all four have to
// fit together. The refused rows mostly reuse values that are valid elsewhere: dmg is installed on
// macos but not on windows, and windowsInno on windows but not on linux. Platform names are
// compared with their case, so Linux is not linux.
TEST(IsSupportedInstallRoute, AcceptsExactlyTheRowsOfTheRouteTable) {
  const struct {
    const char* platform;
    const char* kind;
    const char* strategy;
    const char* provider;
    bool supported;
  } cases[] = {
      {"linux", "zip", "directoryReplace", "platformDirectory", true},
      {"windows", "zip", "directoryReplace", "platformDirectory", true},
      {"windows", "innoInstaller", "verifiedInstallerHandoff", "windowsInno", true},
      {"macos", "dmg", "directoryReplace", "platformDirectory", true},
      {"macos", "pkgInstaller", "verifiedInstallerHandoff", "macosInstaller", true},
      {"windows", "dmg", "directoryReplace", "platformDirectory", false},
      {"linux", "innoInstaller", "verifiedInstallerHandoff", "windowsInno", false},
      {"Linux", "zip", "directoryReplace", "platformDirectory", false},
      {"linux", "zip", "singleFileReplace", "platformFile", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.platform) + "/" + row.kind);
    EXPECT_EQ(IsSupportedInstallRoute(row.platform, row.kind, row.strategy, row.provider), row.supported);
  }
}

}  // namespace
}  // namespace hoistwarden::core
