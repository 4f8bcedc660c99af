#pragma once

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "core/native_install_authorization.h"
#include "core/release_descriptor.h"
#include "core/release_descriptor_signing.h"
#include "core/sha256_hasher.h"
#include "core/stage_inventory.h"
#include "core/stage_provenance.h"
#include "platform/sodium_runtime.h"
#include "transactions/restage_zip_rules.h"
#include "transactions/zip_fixture.h"
#include "trust/signing_world.h"

namespace hoistwarden::e2e {

inline std::string Sha256Of(std::string_view bytes) {
  return core::Sha256Hex<std::runtime_error>(bytes, core::Sha256FailureMessages::Uniform("sha256"));
}

// The release signing key of the scenarios: Ed25519 from a fixed seed, so the policy can name its
// public key.
class ReleaseKey {
 public:
  static constexpr const char* kKeyId = "e2e-release-key";

  ReleaseKey() {
    if (!platform::InitializeSodium()) {
      throw std::runtime_error("libsodium cannot start");
    }
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(0x5a);
    crypto_sign_seed_keypair(publicKey_.data(), secretKey_.data(), seed.data());
  }

  std::string publicKeyBase64() const { return Base64(publicKey_.data(), publicKey_.size()); }

  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secretKey_.data());
    return Base64(signature.data(), signature.size());
  }

 private:
  static std::string Base64(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey_{};
};

// One file of a payload, by its path in the archive.
struct PayloadFile {
  std::string path;
  std::string data;
  bool executable = false;
};

// The release the stage holds, as the application's hand-off names it.
struct BuiltStage {
  std::filesystem::path folder;
  std::string manifestText;
  std::string manifestSha256;
  std::string artifactSha256;
  std::int64_t artifactLength = 0;
  std::string provenanceSha256;
  std::string version;
  std::int64_t buildNumber = 0;

  // The nine values of "installUpdate" for transaction `transactionId`.
  JsonValue handOff(const std::string& transactionId, const std::string& packageId) const {
    return MakeJsonObject({{"stagingPath", MakeJsonString(folder.string())},
                           {"expectedPackageId", MakeJsonString(packageId)},
                           {"expectedArtifactSha256", MakeJsonString(artifactSha256)},
                           {"stageProvenanceSha256", MakeJsonString(provenanceSha256)},
                           {"transactionId", MakeJsonString(transactionId)},
                           {"updateVersion", MakeJsonString(version)},
                           {"updateBuildNumber", MakeJsonString(std::to_string(buildNumber))},
                           {"platform", MakeJsonString("linux")},
                           {"channel", MakeJsonString("stable")}});
  }
};

// The archive of `files` (folders made explicit, programs mode 0755), deflated through miniz.
inline std::string BuildPayloadArchive(const std::vector<PayloadFile>& files) {
  std::vector<testing::ZipFixtureEntry> entries;
  std::vector<std::string> folders;
  for (const PayloadFile& file : files) {
    for (std::size_t slash = file.path.find('/'); slash != std::string::npos;
         slash = file.path.find('/', slash + 1)) {
      const std::string folder = file.path.substr(0, slash + 1);
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(folder);
        entries.emplace_back(folder, "", 0, testing::kUnixDirectoryEntry);
      }
    }
    entries.emplace_back(file.path, file.data, 8,
                         file.executable ? 0100755U << 16 : testing::kUnixRegularFile);
  }
  return testing::BuildZipFixture(entries);
}

inline constexpr const char* kInstallIdentityMarkerName = ".verna_lift_install_identity.json";

// The artifact a stage holds: its kind, the file it is staged as, its bytes, the release's platform and
// install section, and the files the application extracts from it beside it (none for an installer).
struct StagedArtifact {
  std::string kind;
  std::string fileName;
  std::string bytes;
  std::string platform;
  JsonValue install;
  std::vector<PayloadFile> extracted;
};

// A "linux" "zip" release of `files`, installed by replacing the directory.
inline StagedArtifact ZipArtifact(const std::vector<PayloadFile>& files) {
  return {"zip",
          std::string(transactions::kStageArtifactName),
          BuildPayloadArchive(files),
          "linux",
          MakeJsonObject({{"strategy", MakeJsonString("directoryReplace")}}),
          files};
}

// The provenance entries of everything in `folder` but the marker at its root, as the application
// lists them: folders and files, sorted by path.
inline std::vector<core::StageProvenanceEntry> ListStage(const std::filesystem::path& folder) {
  std::vector<core::StageProvenanceEntry> entries;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = item.path().lexically_relative(folder).string();
    if (path == core::kStageProvenanceMarkerName) {
      continue;
    }
    if (item.is_directory()) {
      entries.push_back({path, "directory", 0, "", ""});
    } else {
      const std::string bytes = testing::ReadText(item.path());
      entries.push_back({path, "file", static_cast<std::int64_t>(bytes.size()), Sha256Of(bytes), ""});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return entries;
}

// Writes, in `parent`, the stage the application's updater leaves for the hand-off: a folder
// "verna_lift_stage_<nonce>" holding the signed release manifest of a release of `packageId` with
// `artifact`, the artifact and the files extracted from it, the payload's install identity marker
// `identityMarker` and the provenance marker that lists them all; the folder and its files are given to
// `owner` (the user the application runs as).
inline BuiltStage BuildStage(const ReleaseKey& key, const std::filesystem::path& parent,
                             const std::string& nonce, const std::string& packageId,
                             const StagedArtifact& artifact, const std::string& identityMarker, uid_t owner,
                             gid_t group) {
  BuiltStage stage;
  stage.folder = parent / (std::string(core::kStageFolderPrefix) + nonce);
  stage.version = "1.4.0";
  stage.buildNumber = 140;
  const std::string& archive = artifact.bytes;
  stage.artifactSha256 = Sha256Of(archive);
  stage.artifactLength = static_cast<std::int64_t>(archive.size());

  const JsonValue unsignedDescriptor = MakeJsonObject({
      {"schemaVersion", MakeJsonInteger(3)},
      {"packageId", MakeJsonString(packageId)},
      {"appName", MakeJsonString("Glowmere")},
      {"version", MakeJsonString(stage.version)},
      {"buildNumber", MakeJsonInteger(stage.buildNumber)},
      {"platform", MakeJsonString(artifact.platform)},
      {"channel", MakeJsonString("stable")},
      {"artifact",
       MakeJsonObject({{"kind", MakeJsonString(artifact.kind)},
                       {"url", MakeJsonString("https://updates.glowmere.invalid/1.4.0/" + artifact.fileName)},
                       {"sha256", MakeJsonString(stage.artifactSha256)},
                       {"length", MakeJsonInteger(stage.artifactLength)}})},
      {"install", artifact.install},
      {"minimumUpdaterVersion", MakeJsonString("3.0.0")},
      {"generatedAt", MakeJsonString("2026-12-01T09:30:00.000Z")},
      {"signature", MakeJsonObject({{"algorithm", MakeJsonString("ed25519")},
                                    {"publicKeyId", MakeJsonString(ReleaseKey::kKeyId)},
                                    {"value", MakeJsonString("")}})},
  });
  ReleaseDescriptor descriptor = ParseReleaseDescriptor(SerializeCanonicalJson(unsignedDescriptor));
  descriptor.signature->value = key.sign(SerializeReleaseDescriptor(descriptor));
  stage.manifestText = SerializeCanonicalJson(BuildReleaseDescriptorJson(descriptor, false));
  stage.manifestSha256 = Sha256Of(stage.manifestText);

  std::filesystem::create_directories(stage.folder);
  testing::WriteText(stage.folder / core::kReleaseManifestName, stage.manifestText);
  testing::WriteText(stage.folder / artifact.fileName, archive);
  testing::WriteText(stage.folder / kInstallIdentityMarkerName, identityMarker);
  for (const PayloadFile& file : artifact.extracted) {
    std::filesystem::create_directories((stage.folder / file.path).parent_path());
    testing::WriteText(stage.folder / file.path, file.data);
  }
  const core::StageProvenance provenance{nonce, packageId, stage.manifestSha256, stage.artifactSha256,
                                         ListStage(stage.folder)};
  const std::string marker = SerializeCanonicalJson(core::EncodeStageProvenance(provenance));
  testing::WriteText(stage.folder / core::kStageProvenanceMarkerName, marker);
  stage.provenanceSha256 = Sha256Of(marker);

  for (const auto& entry : std::filesystem::recursive_directory_iterator(stage.folder)) {
    ::lchown(entry.path().c_str(), owner, group);
  }
  ::chown(stage.folder.c_str(), owner, group);
  ::chmod(stage.folder.c_str(), 0700);
  return stage;
}

}  // namespace hoistwarden::e2e
