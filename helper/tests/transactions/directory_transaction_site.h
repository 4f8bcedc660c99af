#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/sha256_hasher.h"
#include "platform/directory_path.h"
#include "platform/file_handle.h"
#include "platform/process_identity.h"
#include "scratch_directory.h"
#include "transactions/directory_replacement_transaction.h"
#include "transactions/directory_transaction_recovery.h"
#include "transactions/process_liveness_checker.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::testing {

inline constexpr std::string_view kTransactionId = "3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f";
inline constexpr std::string_view kOtherTransactionId = "9a8b7c6d-1e2f-4a3b-8c4d-5e6f7a8b9c0d";

using Tree = std::map<std::string, std::string>;

inline const Tree kOldTree{{"payload.txt", "old"}, {"bin/tool", "old tool"}};
inline const Tree kNewTree{{"payload.txt", "new"}, {"bin/tool", "new tool"}, {"lib/engine", "engine"}};

inline void WriteTree(const std::filesystem::path& root, const Tree& tree) {
  std::filesystem::create_directories(root);
  for (const auto& [relative, content] : tree) {
    const std::filesystem::path file = root / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
}

inline Tree ReadTree(const std::filesystem::path& root) {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      std::ifstream stream(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << stream.rdbuf();
      tree.emplace(std::filesystem::relative(entry.path(), root).string(), content.str());
    }
  }
  return tree;
}

inline std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

inline platform::FileHandle OpenDirectoryHandle(const std::filesystem::path& path) {
  platform::OwnedHandle opened;
  EXPECT_EQ(platform::OpenDirectoryPath(path.string(), opened), 0) << path;
  return platform::FileHandle(std::move(opened));
}

// The identity a payload directory has: derived from its "payload.txt".
inline transactions::PayloadIdentity PayloadIdentityFor(std::string_view payload) {
  transactions::PayloadIdentity identity;
  identity.packageId = "glowmere";
  identity.authenticodePublisher = "Brightfold Inc";
  identity.packageIdentitySha256 = std::string(64, 'a');
  identity.stageProvenanceSha256 = std::string(64, 'b');
  identity.artifactSha256 = std::string(64, 'c');
  identity.executableRelativePath = "bin/glowmere-app";
  identity.executableSha256 = std::string(64, 'd');
  identity.payloadSealSha256 =
      core::Sha256Hex<std::runtime_error>(payload, core::Sha256FailureMessages::Uniform("digest failed"));
  return identity;
}

// Verifies a payload by reading its "payload.txt" below the directory, as the install strategies
// would verify a sealed payload.
class TestPayloadVerifier final : public transactions::WindowsInstallPayloadVerifier {
 public:
  transactions::PayloadIdentity verify(const platform::FileHandle& directory,
                                       std::string_view name) override {
    ++verifications;
    return PayloadIdentityFor(
        transactions::ReadRelativeFileBounded(directory, std::string(name) + "/payload.txt", 4096));
  }
  void releaseRetainedHandles() override { ++releases; }

  int verifications = 0;
  int releases = 0;
};

class FixedLiveness final : public transactions::WindowsProcessLivenessChecker {
 public:
  explicit FixedLiveness(bool alive) : alive_(alive) {}
  bool isAlive(std::uint32_t, std::uint64_t) override { return alive_; }

 private:
  bool alive_;
};

// An install parent holding the old target "app" and the new stage "app.stage" beside it.
class DirectoryTransactionSite {
 public:
  DirectoryTransactionSite() {
    WriteTree(targetPath(), kOldTree);
    WriteTree(stagePath(), kNewTree);
    parent = OpenDirectoryHandle(parentPath());
    stageRoot = OpenDirectoryHandle(stagePath());
  }

  std::filesystem::path parentPath() const { return scratch_.path() / "install"; }
  std::filesystem::path targetPath() const { return parentPath() / "app"; }
  std::filesystem::path stagePath() const { return parentPath() / "app.stage"; }
  std::filesystem::path pathOf(std::string_view name) const { return parentPath() / name; }
  transactions::JournalFileNames names(std::string_view id = kTransactionId) const {
    return transactions::DeriveJournalFileNames("app", id);
  }

  std::unique_ptr<transactions::WindowsDirectoryTransaction> makeTransaction(
      transactions::WindowsTransactionFaultInjector* injector = nullptr,
      transactions::PreparedTransactionCallbacks callbacks = {}, std::string_view id = kTransactionId) {
    return std::make_unique<transactions::WindowsDirectoryTransaction>(
        targetPath().string(), stagePath().string(), id, platform::CurrentProcessId(),
        PayloadIdentityFor(kNewTree.at("payload.txt")), verifier, parent, stageRoot, injector,
        std::move(callbacks), kDeadOwnerStartIdentity);
  }

  transactions::DirectoryTransactionRecovery makeRecovery(
      transactions::WindowsProcessLivenessChecker& liveness, bool rollBackOnly,
      std::string_view payload = kNewTree.at("payload.txt")) {
    return transactions::DirectoryTransactionRecovery(targetPath().string(), kTransactionId,
                                                      PayloadIdentityFor(payload), verifier, liveness,
                                                      rollBackOnly ? 1 : 0, {}, {}, {}, 0);
  }

  // The names in the install parent.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(parentPath())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // An owner start identity no running process has, so a recorded owner counts as dead.
  static constexpr std::uint64_t kDeadOwnerStartIdentity = 1;

  TestPayloadVerifier verifier;
  platform::FileHandle parent;
  platform::FileHandle stageRoot;

 private:
  ScratchDirectory scratch_;
};

}  // namespace hoistwarden::testing
