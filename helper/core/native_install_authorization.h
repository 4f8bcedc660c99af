#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/helper_policy.h"
#include "core/native_install_request_v1.h"
#include "core/release_descriptor.h"
#include "core/stage_provenance.h"

namespace hoistwarden::core {

// The platform this build installs on, as the route table and the descriptors name it.
inline constexpr std::string_view kNativeInstallPlatform = "linux";

// The staged release manifest at the stage root: the normalized canonical descriptor text.
inline constexpr std::string_view kReleaseManifestName = ".verna_lift_release_manifest.json";

// The part of the sealed policy the authorization reads, copied out of the trusted HelperPolicy.
struct NativeInstallAuthorizationPolicy {
  std::string policyId;
  std::string applicationPackageId;
  std::vector<std::string> allowedTargetClasses;
  std::vector<ReleaseRootPublicKey> releaseRootPublicKeys;
  std::vector<AllowedStrategy> allowedStrategies;
  std::int64_t minimumHelperProtocolVersion = 0;
};

// The caller's SHA-256 routine: the digest of the bytes as 64 lower-case hex digits.
using AuthorizationSha256Function = std::function<std::string(std::string_view bytes)>;

// True when (platform, artifact kind, strategy, provider) is a supported install route.
bool IsSupportedInstallRoute(std::string_view platform, std::string_view artifactKind,
                             std::string_view strategy, std::string_view provider);

// The manifest without one final line feed, when the rest is canonical JSON; JsonError for text that
// is not JSON, NativeInstallAuthorizationError when it is not canonical.
std::string RequireCanonicalReleaseManifest(std::string_view manifestText);

// Proves that the request, the staged manifest, the verified stage provenance and the sealed policy
// speak of one release signed by a trusted key, and returns that release's descriptor. Reads no files.
// Every refusal is NativeInstallAuthorizationError with an authorization_message.
ReleaseDescriptor AuthorizeNativeInstall(const NativeInstallRequestV1& request,
                                         const NativeInstallAuthorizationPolicy& policy,
                                         std::string_view platform, std::string_view manifestText,
                                         const StageProvenance& provenance,
                                         std::string_view expectedProvenanceSha256,
                                         const AuthorizationSha256Function& sha256);

}  // namespace hoistwarden::core
