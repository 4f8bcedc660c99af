#pragma once

#include <cstdint>
#include <string>

#include "release_package/release_key.h"

namespace glowmere_tools {

// The package the application updates, as its descriptors, index and policy name it.
inline constexpr const char* kPackageId = "brightfoldinc_glowmere";
inline constexpr const char* kArtifactFileName = "glowmere-linux.zip";
inline constexpr const char* kDescriptorFileName = "release.json";
inline constexpr const char* kIndexFileName = "app-archive.json";

struct ReleaseFacts {
  std::string version;
  std::int64_t buildNumber = 0;
  // Where the release folder is served from, without a closing slash ("http://127.0.0.1:8080").
  std::string baseUrl;
  std::string artifactSha256;
  std::int64_t artifactLength = 0;
  // The instant the release is published, "YYYY-MM-DDTHH:MM:SS.mmmZ".
  std::string generatedAt;
};

// The signed release descriptor of a linux "zip" release of `facts`, its artifact at
// "<baseUrl>/<version>/glowmere-linux.zip", as the helper's canonical text.
std::string SignedDescriptor(const ReleaseFacts& facts, const TestKey& key);

// The signed release index whose one item is the stable linux release of `facts`, its descriptor at
// "<baseUrl>/<version>/release.json"; published in its signing form with the value filled in.
std::string SignedIndex(const ReleaseFacts& facts, const TestKey& key);

// The machine-wide helper policy of an installation below `installRootsParent`: the application and
// the helper signed by `publisher`, releases signed by `key`, directory replacement only.
std::string ProtectedHelperPolicy(const std::string& publisher, const std::string& installRootsParent,
                                  const TestKey& key);

// The same-user helper policy of an installation in a user's own folder: the application and the
// helper pinned by the SHA-256 of their signed programs, releases signed by `key`, directory
// replacement only.
std::string PortableHelperPolicy(const std::string& applicationSha256, const std::string& helperSha256,
                                 const TestKey& key);

// The install identity marker every installed tree carries.
std::string InstallIdentityMarker();

}  // namespace glowmere_tools
