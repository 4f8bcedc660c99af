/*
 * Computes where a user's recovery copy lives and checks that a record still matches that
 * computation. Building fills the input fields, derives the digest and the paths from them, and
 * ends in the same validation that the other record methods run first. Validation derives
 * everything again instead of relying on the stored values, so a changed input or output field
 * shows up as a mismatch. The overlap and source checks compare path text and open no files here.
 */
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"

#include <filesystem>

#include "core/helper_locator_path.h"
#include "core/sha256_hasher.h"
#include "core/text_validators.h"
#include "recovery/portable_endpoint/portable_process_identity.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "trust/install_request_checks.h"

namespace hoistwarden::recovery {
namespace {

// Holds the outputs of Derive apart from the record, so that validation can compare them with the
// stored fields without changing the record.
struct DerivedPaths {
  std::string endpointSha256;
  std::string hostDirectory;
  std::string helperPath;
  std::string policyPath;
};

// The path operator adds a separator only where one is needed: "/a" and "/a/" with "b" both give
// "/a/b". An absolute leaf would replace the base, so leaves have to be plain names such as the
// constants and hex digests used here.
std::string Join(std::string_view base, std::string_view leaf) {
  return (std::filesystem::path(std::string(base)) / std::string(leaf)).string();
}

// Reads only input fields, never the stored digest, host directory or file paths, which lets it
// run on a half-filled or a finished record alike. Callers check that the helper digest is
// lower-case hex first, because it becomes a directory name. The application-data path is not part
// of the hashed text, so another base folder changes the paths but not the endpoint digest.
DerivedPaths Derive(const PortableRecoveryEndpoint& endpoint) {
  DerivedPaths derived;
  derived.endpointSha256 = core::Sha256Hex<WindowsPortableRecoveryHostError>(
      EndpointBindingText(endpoint.policyId, endpoint.applicationPackageId, endpoint.helperSha256,
                          endpoint.policySha256, PortableRecoveryWideToUtf8(endpoint.userSid)),
      core::Sha256FailureMessages::Uniform(portable_host_message::kSha256Failed));
  derived.hostDirectory = Join(Join(Join(endpoint.localAppDataPath, kPortableRecoveryHostRootName),
                                    PortableRecoveryUtf8ToWide(derived.endpointSha256)),
                               PortableRecoveryUtf8ToWide(endpoint.helperSha256));
  derived.helperPath = Join(derived.hostDirectory, kPortableRecoveryHelperName);
  derived.policyPath = Join(derived.hostDirectory, kPortableRecoveryPolicyName);
  return derived;
}

bool IsAbsolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

// Works on the text alone: "/a/b" gives "/a", while "/a/b/" gives "/a/b".
std::string EndpointParentOf(std::string_view path) {
  return std::filesystem::path(std::string(path)).parent_path().string();
}

// A path ending in a separator gives an empty name, which can match neither of the fixed file
// names.
std::string EndpointFileNameOf(std::string_view path) {
  return std::filesystem::path(std::string(path)).filename().string();
}

}  // namespace

// The order of the lines and the line feeds are part of the digest. Changing either gives the same
// inputs another host directory, and records made before would fail validation.
std::string EndpointBindingText(std::string_view policyId, std::string_view applicationPackageId,
                                std::string_view helperSha256, std::string_view policySha256,
                                std::string_view userSid) {
  std::string text = "portable-recovery-host-v1\n";
  for (const std::string_view line : {policyId, applicationPackageId, helperSha256, policySha256}) {
    text += line;
    text += '\n';
  }
  text += userSid;
  return text;
}

PortableRecoveryEndpoint BuildPortableRecoveryEndpoint(std::string_view localAppDataPath,
                                                       const trust::WindowsHelperPolicy& policy,
                                                       std::string_view helperSha256,
                                                       std::string_view policySha256,
                                                       std::string_view userSid) {
  // Parsed first, so a malformed SID gets its own message instead of the general authority one.
  const platform::Sid sid = SidFromStringChecked(userSid);
  const std::string path(localAppDataPath);
  // The path must already equal its normal form: "/home/u/../v" is refused because it normalizes
  // to "/home/v". The helper digest must also be the one the policy names.
  if (!policy.portable() || !IsAbsolute(path) ||
      std::filesystem::path(path).lexically_normal().string() != path ||
      !core::IsLowerHexSha256(helperSha256) || helperSha256 != policy.helperSha256() ||
      !core::IsLowerHexSha256(policySha256) || IsLocalSystemSid(sid)) {
    ThrowPortableRecoveryHostError(portable_host_message::kAuthorityInvalid);
  }
  PortableRecoveryEndpoint endpoint;
  endpoint.policyId = policy.texts().policyId;
  endpoint.applicationPackageId = policy.texts().applicationPackageId;
  endpoint.userSid = std::string(userSid);
  endpoint.helperSha256 = std::string(helperSha256);
  endpoint.policySha256 = std::string(policySha256);
  endpoint.localAppDataPath = path;
  DerivedPaths derived = Derive(endpoint);
  endpoint.endpointSha256 = std::move(derived.endpointSha256);
  endpoint.hostDirectory = std::move(derived.hostDirectory);
  endpoint.helperPath = std::move(derived.helperPath);
  endpoint.policyPath = std::move(derived.policyPath);
  // Not just a repeat of the checks above: empty policy and package ids are first refused here.
  endpoint.validate();
  return endpoint;
}

void PortableRecoveryEndpoint::validate() const {
  const platform::Sid sid = SidFromStringChecked(userSid);
  if (version != 1 || policyId.empty() || applicationPackageId.empty() || IsLocalSystemSid(sid) ||
      !core::IsLowerHexSha256(endpointSha256) || !core::IsLowerHexSha256(helperSha256) ||
      !core::IsLowerHexSha256(policySha256) || !IsAbsolute(localAppDataPath)) {
    ThrowPortableRecoveryHostError(portable_host_message::kAuthorityInvalid);
  }
  // Runs after the field checks, so only well-formed digests enter the derived paths. The digest
  // must match exactly, whereas paths are compared in normalized form.
  const DerivedPaths derived = Derive(*this);
  if (endpointSha256 != derived.endpointSha256 ||
      NormalizeComparablePath(hostDirectory) != NormalizeComparablePath(derived.hostDirectory) ||
      NormalizeComparablePath(helperPath) != NormalizeComparablePath(derived.helperPath) ||
      NormalizeComparablePath(policyPath) != NormalizeComparablePath(derived.policyPath)) {
    ThrowPortableRecoveryHostError(portable_host_message::kPathBindingChanged);
  }
}

// Containment is tested in both directions. With a host directory "/d/h", a stage at "/d" and one
// at "/d/h/s" are both refused.
void PortableRecoveryEndpoint::requireDisjointFrom(std::string_view stagePath,
                                                   std::string_view targetPath) const {
  validate();
  if (!IsAbsolute(stagePath) || !IsAbsolute(targetPath) ||
      trust::IsSameOrInsidePath(hostDirectory, stagePath) ||
      trust::IsSameOrInsidePath(stagePath, hostDirectory) ||
      trust::IsSameOrInsidePath(hostDirectory, targetPath) ||
      trust::IsSameOrInsidePath(targetPath, hostDirectory)) {
    ThrowPortableRecoveryHostError(portable_host_message::kOverlapsMutationRoot);
  }
}

int PortableRecoveryEndpoint::classifySource(std::string_view sourceHelperPath,
                                             std::string_view sourcePolicyPath) const {
  validate();
  // Both files must carry the fixed names and share one folder. "/x/hoistwarden" with a policy in
  // "/y" gives 2, even if both folders are far from the endpoint.
  if (!IsAbsolute(sourceHelperPath) || !IsAbsolute(sourcePolicyPath) ||
      EndpointFileNameOf(sourceHelperPath) != kPortableRecoveryHelperName ||
      EndpointFileNameOf(sourcePolicyPath) != kPortableRecoveryPolicyName ||
      NormalizeComparablePath(EndpointParentOf(sourceHelperPath)) !=
          NormalizeComparablePath(EndpointParentOf(sourcePolicyPath))) {
    return 2;
  }
  const bool helperSame = NormalizeComparablePath(sourceHelperPath) == NormalizeComparablePath(helperPath);
  const bool policySame = NormalizeComparablePath(sourcePolicyPath) == NormalizeComparablePath(policyPath);
  if (helperSame && policySame) {
    return 1;
  }
  if (helperSame || policySame) {
    return 2;
  }
  const std::string sourceFolder = EndpointParentOf(sourceHelperPath);
  // A pair in a folder below or above the host directory is neither the endpoint itself nor
  // clearly separate, so it gives 2 and not 0.
  return trust::IsSameOrInsidePath(hostDirectory, sourceFolder) ||
                 trust::IsSameOrInsidePath(sourceFolder, hostDirectory)
             ? 2
             : 0;
}

std::string NormalizeComparablePath(std::string_view path) {
  return core::NormalizeHelperLocatorPath(std::string(path));
}

}  // namespace hoistwarden::recovery
