#pragma once

#include <string>

#include "core/release_bounds.h"
#include "core/release_descriptor.h"
#include "platform/owned_handle.h"
#include "update_plugin/install_update_arguments.h"

namespace glowmere::runner {

// Largest release manifest and stage provenance marker read from a stage: the helper's bounds.
inline constexpr std::size_t kMaxReleaseManifestBytes = hoistwarden::core::kMaxReleaseManifestBytes;
inline constexpr std::size_t kMaxStageProvenanceMarkerBytes = hoistwarden::core::kMaxStageMarkerBytes;

// The verified stage named by the hand-off, as the install request describes it.
struct StagedRelease {
  // The stage folder, held open: what is read next is read from the folder that was checked.
  hoistwarden::platform::OwnedHandle folder;
  // The UUID of the folder name "verna_lift_stage_<UUID>".
  std::string stageNonce;
  std::string manifestSha256;
  hoistwarden::ReleaseDescriptor descriptor;
};

// Opens the stage and checks it against the hand-off: a real directory (not a link) named
// "verna_lift_stage_" and a lower-case version 4 UUID; a canonical release manifest of at most
// kMaxReleaseManifestBytes whose package id, version, build number and artifact digest are the map's and
// whose artifact is at least 1 byte long; a provenance marker whose SHA-256 is the map's. Both files are
// read without following a link. Raises a PlatformFailure "stageRejected" naming what differs.
StagedRelease ReadStagedRelease(const InstallUpdateArguments& arguments);

}  // namespace glowmere::runner
