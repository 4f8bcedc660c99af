#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/json_canonical_writer.h"
#include "core/sha256_hasher.h"
#include "core/stage_inventory.h"
#include "core/stage_provenance.h"
#include "platform/file_handle.h"
#include "platform/file_system_calls.h"
#include "scratch_directory.h"

namespace hoistwarden::testing {

inline std::string TestSha256Hex(std::string_view bytes) {
  return core::Sha256Hex<std::runtime_error>(bytes,
                                             core::Sha256FailureMessages::Uniform("test digest failed"));
}

// A stage folder "verna_lift_stage_<nonce>" in a scratch directory, with a marker written from an
// independent walk of what the test put there.
class StagedUpdate {
 public:
  StagedUpdate() {
    identity.nonce = "3b0f5c1e-8d2a-4c6b-9e7f-0a1b2c3d4e5f";
    identity.packageId = "com.example.glowmere";
    identity.descriptorSha256 = std::string(64, 'd');
    identity.artifactSha256 = std::string(64, 'a');
    folderName_ = std::string(core::kStageFolderPrefix) + identity.nonce;
    std::filesystem::create_directory(root());
  }

  std::filesystem::path root() const { return scratch_.path() / folderName_; }
  std::filesystem::path pathOf(std::string_view relative) const { return root() / relative; }

  void write(std::string_view relative, std::string_view content) const {
    std::filesystem::create_directories(pathOf(relative).parent_path());
    std::ofstream(pathOf(relative), std::ios::binary | std::ios::trunc) << content;
  }

  // Lists the stage as it is now in the marker and returns the marker's text.
  std::string seal() {
    core::StageProvenance provenance = identity;
    provenance.entries.clear();
    for (const auto& item : std::filesystem::recursive_directory_iterator(root())) {
      const std::string path = std::filesystem::relative(item.path(), root()).generic_string();
      if (path == core::kStageProvenanceMarkerName) {
        continue;
      }
      if (item.is_directory()) {
        provenance.entries.push_back({path, "directory", 0, "", ""});
      } else {
        std::ifstream in(item.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        provenance.entries.push_back(
            {path, "file", static_cast<std::int64_t>(content.size()), TestSha256Hex(content), ""});
      }
    }
    std::sort(provenance.entries.begin(), provenance.entries.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    writeMarker(SerializeCanonicalJson(core::EncodeStageProvenance(provenance)));
    return markerText_;
  }

  void writeMarker(const std::string& text) {
    markerText_ = text;
    write(core::kStageProvenanceMarkerName, text);
  }
  const std::string& markerText() const { return markerText_; }
  std::string markerSha256() const { return TestSha256Hex(markerText_); }

  // Moves the stage to another folder name in the same scratch directory.
  void rename(const std::string& folderName) {
    const std::filesystem::path from = root();
    folderName_ = folderName;
    std::filesystem::rename(from, root());
  }

  // The stage pinned below its parent, as the authorizers hold it.
  platform::FileHandle pin() const {
    platform::OwnedHandle parent(::open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    platform::OwnedHandle stage;
    EXPECT_EQ(platform::OpenBeneath(parent.get(), folderName_, platform::OpenAccess::read,
                                    platform::OpenKind::directory, false, 0, stage),
              0);
    return platform::FileHandle(std::move(stage), platform::FileHandle(std::move(parent)), folderName_);
  }

  core::StageProvenance identity;

 private:
  ScratchDirectory scratch_;
  std::string folderName_;
  std::string markerText_;
};

}  // namespace hoistwarden::testing
