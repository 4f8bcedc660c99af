/*
 * Opens the stage folder and establishes that it holds the release the application announced.
 * ReadStagedRelease checks the folder name, opens the folder once, then reads the manifest and the
 * provenance marker through that descriptor and compares them with the arguments. The result
 * carries the open folder, the parsed descriptor, the manifest digest and the nonce from the
 * folder name; BuildInstallRequest draws on the last three.
 */
#include "update_plugin/staged_release.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/native_install_authorization.h"
#include "core/stage_inventory.h"
#include "core/stage_provenance.h"
#include "core/text_validators.h"
#include "system/bounded_file.h"
#include "update_plugin/runner_sha256.h"

namespace glowmere::runner {
namespace {

using hoistwarden::platform::OwnedHandle;

[[noreturn]] void RejectStagedRelease(const std::string& message) {
  throw PlatformFailure(verna_lift_error_code::kStageRejected, message);
}

std::string StageNonceOf(const std::string& stagingPath) {
  const std::string name = std::filesystem::path(stagingPath).filename().string();
  const std::string_view prefix = hoistwarden::core::kStageFolderPrefix;
  // The prefix is tested first, so substr cannot start past the end of the name. A path ending in
  // a slash has an empty last component and is refused.
  if (!name.starts_with(prefix) ||
      !hoistwarden::core::IsLowercaseUuid4(std::string_view(name).substr(prefix.size()))) {
    RejectStagedRelease("The stage folder is not named " + std::string(prefix) +
                        " and a lower-case version 4 UUID.");
  }
  return name.substr(prefix.size());
}

hoistwarden::ReleaseDescriptor ReadCanonicalDescriptor(const std::string& manifest) {
  try {
    // Parsing and writing back must give the same bytes, so a manifest with a space after a colon
    // or a final line feed is refused. The digest of the file is thereby also the digest of its
    // canonical form, which BuildInstallRequest sends as canonicalSha256.
    if (hoistwarden::SerializeCanonicalJson(hoistwarden::ParseJson(manifest)) != manifest) {
      RejectStagedRelease("The staged release manifest is not canonical JSON.");
    }
    return hoistwarden::ParseReleaseDescriptor(manifest);
  } catch (const hoistwarden::JsonError& error) {
    RejectStagedRelease(std::string("The staged release manifest cannot be read: ") + error.what());
  }
}

void RequireMatch(bool matches, const std::string& what) {
  if (!matches) RejectStagedRelease("The staged release manifest's " + what + " is not the one handed over.");
}

}  // namespace

StagedRelease ReadStagedRelease(const InstallUpdateArguments& arguments) {
  StagedRelease stage;
  stage.stageNonce = StageNonceOf(arguments.stagingPath);
  // O_NOFOLLOW refuses a link as the last path component, and O_DIRECTORY refuses a plain file.
  // Later reads start from this descriptor, so they stay in the same folder even if the path is
  // renamed.
  stage.folder.resetTo(
      ::open(arguments.stagingPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!stage.folder.valid()) {
    RejectStagedRelease("The stage folder cannot be opened as a directory: " +
                        std::string(std::strerror(errno)));
  }

  const std::string manifest = ReadBoundedFileAt(
      stage.folder.get(), std::string(hoistwarden::core::kReleaseManifestName), kMaxReleaseManifestBytes,
      verna_lift_error_code::kStageRejected, "The staged release manifest");
  stage.descriptor = ReadCanonicalDescriptor(manifest);
  // Hashes the bytes already in memory instead of reading the file again, so the digest and the
  // descriptor describe the same content.
  stage.manifestSha256 = RunnerSha256Hex(manifest);
  const hoistwarden::ReleaseDescriptor& descriptor = stage.descriptor;
  RequireMatch(descriptor.packageId == arguments.expectedPackageId, "package id");
  RequireMatch(descriptor.version == arguments.updateVersion, "version");
  // An absent build number does not equal 0 in this comparison, although BuildInstallRequest later
  // writes an absent one as 0.
  RequireMatch(descriptor.buildNumber == arguments.updateBuildNumber, "build number");
  RequireMatch(descriptor.artifact.sha256 == arguments.expectedArtifactSha256, "artifact digest");
  // The install request carries the artifact length and the helper takes 1 byte or more.
  if (descriptor.artifact.length < 1) RejectStagedRelease("The staged release artifact is empty.");

  const std::string marker = ReadBoundedFileAt(
      stage.folder.get(), std::string(hoistwarden::core::kStageProvenanceMarkerName),
      kMaxStageProvenanceMarkerBytes, verna_lift_error_code::kStageRejected, "The stage provenance marker");
  // The marker is compared by digest alone; its content is not parsed here.
  if (RunnerSha256Hex(marker) != arguments.stageProvenanceSha256) {
    RejectStagedRelease("The stage provenance marker is not the one handed over.");
  }
  return stage;
}

}  // namespace glowmere::runner
