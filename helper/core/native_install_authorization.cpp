/*
 * Decides whether an install request may go ahead. AuthorizeNativeInstall checks the policy first,
 * then the manifest's canonical form, then the digests that tie request, stage and descriptor
 * together, then the fields the request repeats, and the signature last. The manifest digest is
 * computed once and shared by the binding and signed-field checks. The first check that fails
 * throws, so a descriptor is returned only after all have passed.
 */
#include "core/native_install_authorization.h"

#include <algorithm>
#include <exception>

#include "core/base64_strict.h"
#include "core/ed25519_check.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/native_install_authorization_error.h"
#include "core/text_validators.h"

namespace hoistwarden::core {
namespace {

// The request must carry exactly this version, and the policy's minimum must not lie above it: a
// minimum of 2 would deny every request.
constexpr std::int64_t kProtocolVersion = 1;

struct InstallRoute {
  std::string_view platform;
  std::string_view artifactKind;
  std::string_view strategy;
  std::string_view provider;
};

// A route counts only as a whole row, so names that are each known can still be refused together:
// linux with dmg has no row, nor has a windows zip with windowsInno.
constexpr InstallRoute kInstallRouteTable[] = {
    {"windows", "zip", "directoryReplace", "platformDirectory"},
    {"windows", "innoInstaller", "verifiedInstallerHandoff", "windowsInno"},
    {"macos", "zip", "directoryReplace", "platformDirectory"},
    {"macos", "dmg", "directoryReplace", "platformDirectory"},
    {"macos", "pkgInstaller", "verifiedInstallerHandoff", "macosInstaller"},
    {"linux", "zip", "directoryReplace", "platformDirectory"},
};

// Gives one message whichever condition fails, so the error does not tell which part of the policy
// refused.
void RequirePolicyAllows(const NativeInstallRequestV1& request,
                         const NativeInstallAuthorizationPolicy& policy) {
  const auto& classes = policy.allowedTargetClasses;
  // Strategy and provider must match within one entry; a strategy from one and a provider from
  // another do not add up. An empty list allows nothing, since any_of over no entries is false.
  const bool strategyAllowed = std::any_of(
      policy.allowedStrategies.begin(), policy.allowedStrategies.end(), [&](const AllowedStrategy& s) {
        return s.strategy == request.strategy && s.provider == request.provider;
      });
  const bool allowed =
      request.protocolVersion == kProtocolVersion &&
      policy.minimumHelperProtocolVersion <= kProtocolVersion && request.policyId == policy.policyId &&
      request.packageId == policy.applicationPackageId &&
      std::find(classes.begin(), classes.end(), request.target.targetClass) != classes.end() &&
      strategyAllowed;
  if (!allowed) {
    ThrowNativeInstallAuthorizationError(authorization_message::kPolicyDenied);
  }
}

// The request, the stage and the descriptor name the same package, manifest, artifact and stage, and
// the route is one this platform installs.
void RequireBinding(const NativeInstallRequestV1& request, std::string_view platform,
                    const ReleaseDescriptor& descriptor, const StageProvenance& provenance,
                    std::string_view expectedProvenanceSha256, const std::string& manifestSha256,
                    const std::string& nonceSha256) {
  // The three digests are tested for form before they are compared, so two equal but malformed
  // values do not count as a match. The request's ownershipNonce holds the digest of the
  // provenance nonce, not the nonce itself, hence the comparison with nonceSha256.
  const bool bound =
      IsLowerHexSha256(manifestSha256) && IsLowerHexSha256(nonceSha256) &&
      IsLowerHexSha256(expectedProvenanceSha256) && descriptor.platform == platform &&
      request.packageId == descriptor.packageId && request.packageId == provenance.packageId &&
      manifestSha256 == provenance.descriptorSha256 &&
      provenance.artifactSha256 == descriptor.artifact.sha256 &&
      request.stage.ownershipNonce == nonceSha256 &&
      request.stage.provenanceSha256 == expectedProvenanceSha256 &&
      request.stage.artifactSha256 == descriptor.artifact.sha256 &&
      request.stage.artifactLength == descriptor.artifact.length &&
      IsSupportedInstallRoute(platform, descriptor.artifact.kind, request.strategy, request.provider);
  if (!bound) {
    ThrowNativeInstallAuthorizationError(authorization_message::kBindingMismatch);
  }
}

// What the request repeats of the signed descriptor must be what was signed.
void RequireSignedFields(const NativeInstallRequestV1& request, const ReleaseDescriptor& descriptor,
                         const std::string& manifestSha256) {
  // has_value comes first because the lines after it dereference the signature, and && stops there
  // for an unsigned descriptor. A descriptor without a build number is matched by a request whose
  // buildNumber is 0.
  const bool same = descriptor.signature.has_value() &&
                    request.signedDescriptor.canonicalSha256 == manifestSha256 &&
                    request.signedDescriptor.signatureAlgorithm == descriptor.signature->algorithm &&
                    request.signedDescriptor.keyId == descriptor.signature->publicKeyId &&
                    request.signedDescriptor.signatureBase64 == descriptor.signature->value &&
                    request.desiredIdentity.version == descriptor.version &&
                    request.desiredIdentity.buildNumber == descriptor.buildNumber.value_or(0) &&
                    request.desiredIdentity.packageIdentitySha256 == manifestSha256;
  if (!same) {
    ThrowNativeInstallAuthorizationError(authorization_message::kSignedFieldsChanged);
  }
}

// Checks each policy key, not just the one the signature needs, so a single bad entry refuses the
// request.
ReleasePublicKeyMap BuildReleaseKeyMap(const std::vector<ReleaseRootPublicKey>& keys) {
  ReleasePublicKeyMap map;
  for (const ReleaseRootPublicKey& key : keys) {
    if (key.algorithm != kEd25519Algorithm) {
      ThrowNativeInstallAuthorizationError(authorization_message::kUnsupportedKeyAlgorithm);
    }
    std::vector<std::uint8_t> bytes = DecodeBase64Strict(key.publicKeyBase64);
    // A repeated key id is refused, so that one of two keys cannot silently stand for both.
    if (bytes.size() != kEd25519PublicKeyBytes || map.contains(key.keyId)) {
      ThrowNativeInstallAuthorizationError(authorization_message::kInvalidKey);
    }
    map.emplace(key.keyId, std::move(bytes));
  }
  return map;
}

}  // namespace

bool IsSupportedInstallRoute(std::string_view platform, std::string_view artifactKind,
                             std::string_view strategy, std::string_view provider) {
  return std::any_of(std::begin(kInstallRouteTable), std::end(kInstallRouteTable),
                     [&](const InstallRoute& route) {
                       return route.platform == platform && route.artifactKind == artifactKind &&
                              route.strategy == strategy && route.provider == provider;
                     });
}

std::string RequireCanonicalReleaseManifest(std::string_view manifestText) {
  std::string manifest(manifestText);
  // Drops at most one line feed, so the digest taken later covers the text without it.
  if (!manifest.empty() && manifest.back() == '\n') {
    manifest.pop_back();
  }
  // Parsing and writing back must give the same bytes. Keys in another order are valid JSON but
  // fail here.
  if (SerializeCanonicalJson(ParseJson(manifest)) != manifest) {
    ThrowNativeInstallAuthorizationError(authorization_message::kManifestNotCanonical);
  }
  return manifest;
}

ReleaseDescriptor AuthorizeNativeInstall(const NativeInstallRequestV1& request,
                                         const NativeInstallAuthorizationPolicy& policy,
                                         std::string_view platform, std::string_view manifestText,
                                         const StageProvenance& provenance,
                                         std::string_view expectedProvenanceSha256,
                                         const AuthorizationSha256Function& sha256) {
  // Calling an empty std::function throws std::bad_function_call, which the last handler below
  // would report with the failure prefix; tested here, it gets its own message.
  if (!sha256) {
    ThrowNativeInstallAuthorizationError(authorization_message::kSha256Required);
  }
  // Runs before the manifest is parsed, so a denied request costs no parsing or hashing.
  RequirePolicyAllows(request, policy);
  try {
    const std::string manifest = RequireCanonicalReleaseManifest(manifestText);
    ReleaseDescriptor descriptor = ParseReleaseDescriptor(manifest);
    // The digest below is taken over the staged text, while the caller gets the parsed descriptor.
    // This comparison makes sure that both say the same.
    if (SerializeCanonicalJson(descriptor.normalizedJson) != manifest) {
      ThrowNativeInstallAuthorizationError(authorization_message::kNormalizationChanged);
    }
    const std::string manifestSha256 = sha256(manifest);
    const std::string nonceSha256 = sha256(provenance.nonce);
    RequireBinding(request, platform, descriptor, provenance, expectedProvenanceSha256, manifestSha256,
                   nonceSha256);
    RequireSignedFields(request, descriptor, manifestSha256);
    // The key map is built only now, so a bad policy key is reported after any binding or field
    // mismatch.
    if (!descriptor.verifySignature(BuildReleaseKeyMap(policy.releaseRootPublicKeys))) {
      ThrowNativeInstallAuthorizationError(authorization_message::kSignatureRejected);
    }
    return descriptor;
  } catch (const NativeInstallAuthorizationError&) {
    // Rethrown as it is, because the next handler also matches this class and would put the
    // failure prefix in front of its message.
    throw;
  } catch (const std::exception& error) {
    // Errors of the JSON layer, the descriptor reader, the key decoder and the caller's SHA-256.
    throw NativeInstallAuthorizationError(std::string(authorization_message::kFailedPrefix) + error.what());
  }
}

}  // namespace hoistwarden::core
