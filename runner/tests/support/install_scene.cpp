/*
 * Builds an installed application and a staged update on disk, together with the arguments that
 * hand the stage over. The constructor writes both trees, takes the hand-off values from the
 * release vector's descriptor, and ends in replaceManifest(), which stores the manifest and calls
 * seal(). seal() records the stage's present content in a provenance marker, and arguments()
 * hashes the latest marker. A test that alters stage files afterwards therefore gets a stage that
 * no longer matches its marker until it seals again.
 */
#include "support/install_scene.h"

#include <algorithm>

#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "core/native_install_authorization.h"
#include "core/release_descriptor.h"
#include "core/stage_inventory.h"
#include "core/stage_provenance.h"
#include "support/fake_helper_site.h"
#include "support/scratch_folder.h"
#include "update_plugin/install_target.h"
#include "update_plugin/runner_sha256.h"

namespace glowmere::runner::testing {

std::string ReadReleaseVector(std::string_view relative) {
  return ReadFileText(std::filesystem::path(GLOWMERE_TESTDATA_DIR) / "release" / relative);
}

InstallScene::InstallScene(const std::filesystem::path& folder, bool rootHasIdentityMarker)
    : folder_(folder) {
  identityMarker_ = hoistwarden::SerializeCanonicalJson(
      hoistwarden::MakeJsonObject({{"packageId", hoistwarden::MakeJsonString(std::string(kTestPackageId))},
                                   {"schemaVersion", hoistwarden::MakeJsonInteger(1)}}));
  WriteFileText(std::filesystem::path(installRoot()) / kExecutable, "the running application");
  if (rootHasIdentityMarker)
    WriteFileText(std::filesystem::path(installRoot()) / kInstallIdentityMarkerName, identityMarker_);

  // The stage files have to exist before replaceManifest() at the end, because sealing lists what
  // it finds on disk.
  WriteFileText(stageFile(".verna_lift_artifact.zip"), "the downloaded archive");
  WriteFileText(stageFile(kExecutable), "the new application");
  WriteFileText(stageFile(kInstallIdentityMarkerName), identityMarker_);
  const std::string manifest = ReadReleaseVector("zip-minimal/release.json");
  const hoistwarden::ReleaseDescriptor descriptor = hoistwarden::ParseReleaseDescriptor(manifest);
  artifactSha256_ = descriptor.artifact.sha256;
  // stageProvenanceSha256 is left empty to hold its place, since no marker exists yet; arguments()
  // fills it in.
  handOff_ = {
      {"stagingPath", stagePath().string()},
      {"expectedPackageId", descriptor.packageId},
      {"expectedArtifactSha256", descriptor.artifact.sha256},
      {"stageProvenanceSha256", ChannelValue()},
      {"transactionId", std::string(kTransactionId)},
      {"updateVersion", descriptor.version},
      {"updateBuildNumber",
       descriptor.buildNumber ? ChannelValue(std::to_string(*descriptor.buildNumber)) : ChannelValue()},
      {"platform", descriptor.platform},
      {"channel", descriptor.channel},
  };
  replaceManifest(manifest);
}

std::filesystem::path InstallScene::stagePath() const {
  return folder_ / "stages" / (std::string(hoistwarden::core::kStageFolderPrefix) + std::string(kStageNonce));
}

// The new text is not parsed: the hand-off values and artifactSha256_ stay those of the first
// manifest. A manifest with another version thus disagrees with updateVersion in arguments().
void InstallScene::replaceManifest(const std::string& text) {
  manifest_ = text;
  WriteFileText(stageFile(hoistwarden::core::kReleaseManifestName), manifest_);
  seal();
}

void InstallScene::seal() {
  namespace core = hoistwarden::core;
  core::StageProvenance provenance;
  provenance.nonce = std::string(kStageNonce);
  provenance.packageId = std::string(kTestPackageId);
  // Hashes the text in memory, not the staged file, so a manifest changed directly on disk affects
  // only its entry in the list below.
  provenance.descriptorSha256 = RunnerSha256Hex(manifest_);
  // Comes from the descriptor; the hash of the archive text actually staged appears in that file's
  // own entry.
  provenance.artifactSha256 = artifactSha256_;
  for (const auto& item : std::filesystem::recursive_directory_iterator(stagePath())) {
    const std::string path = std::filesystem::relative(item.path(), stagePath()).generic_string();
    // The marker cannot contain its own hash, and on a second sealing the previous one is still in
    // the folder.
    if (path == core::kStageProvenanceMarkerName) continue;
    if (item.is_directory()) {
      provenance.entries.push_back({path, "directory", 0, "", ""});
    } else {
      const std::string content = ReadFileText(item.path());
      provenance.entries.push_back(
          {path, "file", static_cast<std::int64_t>(content.size()), RunnerSha256Hex(content), ""});
    }
  }
  // Directory iteration has no specified order, so sorting makes the marker's bytes, and with them
  // its hash, repeatable. The comparison is by character: "a-b" comes before "a/b".
  std::sort(provenance.entries.begin(), provenance.entries.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  provenanceMarker_ = hoistwarden::SerializeCanonicalJson(core::EncodeStageProvenance(provenance));
  WriteFileText(stageFile(core::kStageProvenanceMarkerName), provenanceMarker_);
}

ChannelValue InstallScene::arguments() const {
  // Works on a copy, so handOff_ keeps its empty value and each call hashes the marker current at
  // that time.
  ChannelValue::Map map = handOff_;
  for (auto& [key, value] : map) {
    if (key == "stageProvenanceSha256") value = RunnerSha256Hex(provenanceMarker_);
  }
  return map;
}

}  // namespace glowmere::runner::testing
