#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "channel/channel_value.h"

namespace glowmere::runner::testing {

// An installed application and a verified stage of the signed "zip-minimal" release vector, as the
// update client leaves them for the hand-off.
class InstallScene {
 public:
  static constexpr std::string_view kTransactionId = "5f0e6c8a-2b4d-4e1f-9a3c-7d8e9f0a1b2c";
  static constexpr std::string_view kStageNonce = "3b0f5c1e-8d2a-4c6b-9e7f-0a1b2c3d4e5f";
  static constexpr std::string_view kExecutable = "glowmere-app";
  static constexpr std::string_view kRunningVersion = "1.3.0";
  static constexpr std::string_view kRunningBuild = "11";

  // `rootHasIdentityMarker` false leaves the installed application without its identity marker.
  explicit InstallScene(const std::filesystem::path& folder, bool rootHasIdentityMarker = true);

  std::string installRoot() const { return (folder_ / "apps" / "glowmere").string(); }
  std::filesystem::path stagePath() const;
  std::filesystem::path stageFile(std::string_view name) const { return stagePath() / name; }

  // Stages another manifest text and seals the stage again.
  void replaceManifest(const std::string& text);
  // Writes the provenance marker from a walk of the stage as it is now.
  void seal();

  const std::string& manifestText() const noexcept { return manifest_; }
  const std::string& identityMarkerText() const noexcept { return identityMarker_; }
  const std::string& provenanceMarkerText() const noexcept { return provenanceMarker_; }

  // The nine-key map of "installUpdate" for the stage as it is now (its provenance marker), in the
  // order the application writes it.
  ChannelValue arguments() const;

 private:
  std::filesystem::path folder_;
  std::string manifest_;
  std::string identityMarker_;
  std::string provenanceMarker_;
  // The hand-off's values, from the signed vector as staged first.
  ChannelValue::Map handOff_;
  std::string artifactSha256_;
};

// A file of the committed release vectors.
std::string ReadReleaseVector(std::string_view relative);

}  // namespace glowmere::runner::testing
