#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hoistwarden::core {

// Signer kinds a policy may name; subsystem 9 decides how each is matched against a signed file.
namespace policy_signer_kind {
inline constexpr std::string_view kAppleDesignatedRequirement = "appleDesignatedRequirement";
inline constexpr std::string_view kAuthenticodePublisher = "authenticodePublisher";
inline constexpr std::string_view kSha256 = "sha256";
}  // namespace policy_signer_kind

inline constexpr std::string_view kEd25519Algorithm = "ed25519";

struct PolicySigner {
  std::string kind;
  std::string value;
};

// An Ed25519 release key; the base64 text is kept as written (canonical, 32 bytes).
struct ReleaseRootPublicKey {
  std::string keyId;
  std::string algorithm;
  std::string publicKeyBase64;
};

struct AllowedStrategy {
  std::string strategy;
  std::string provider;
};

// The sealed policy beside the helper, as parsed. Lists keep file order.
struct HelperPolicy {
  std::int64_t policyVersion = 0;
  std::string policyId;
  std::string applicationPackageId;
  std::string helperServiceId;
  PolicySigner allowedApplicationSigner;
  PolicySigner allowedHelperSigner;
  std::vector<std::string> allowedTargetClasses;
  // Absolute POSIX paths as written; empty for a portable policy.
  std::vector<std::string> allowedInstallRoots;
  std::vector<ReleaseRootPublicKey> releaseRootPublicKeys;
  std::vector<AllowedStrategy> allowedStrategies;
  std::int64_t minimumHelperProtocolVersion = 0;
  // The canonical text of the parsed document and its SHA-256 in lower-case hex: the loader requires
  // the file's bytes and the sealed digest to equal them.
  std::string canonicalJson;
  std::string canonicalSha256;
};

// Checks the policy's schema and the form of every value in a fixed order; the first failing check
// raises HelperPolicyError with its helper_policy_code. The text need not be canonical.
HelperPolicy ParseHelperPolicy(std::string_view text, std::string_view expectedApplicationPackageId,
                               std::int64_t minimumPolicyVersion);

// One install root: refuses the root file system, relative roots, wildcards and "." or ".." pieces.
void CheckPolicyInstallRoot(std::string_view root);

}  // namespace hoistwarden::core
