#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/sha256_hasher.h"
#include "file_text.h"
#include "platform/file_handle.h"
#include "platform/process_start_identity.h"
#include "scratch_directory.h"
#include "transactions/directory_replacement_transaction.h"
#include "transactions/directory_transaction_recovery.h"
#include "transactions/pinned_directory.h"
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

// The message of what `action` raised, or "no failure".
template <typename Action>
std::string FailureOf(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no failure";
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
  bool isAlive(std::uint32_t, std::int64_t) override { return alive_; }

 private:
  bool alive_;
};

// An install parent holding the old target "app" and the new stage "app.stage" beside it, in a folder
// of its own (the scratch folder, or a folder the caller gives, such as a throwaway user's home).
class DirectoryTransactionSite {
 public:
  explicit DirectoryTransactionSite(std::filesystem::path base = {}) : base_(std::move(base)) {
    if (base_.empty()) {
      scratch_.emplace();
      base_ = scratch_->path();
    }
    WriteTree(targetPath(), kOldTree);
    WriteTree(stagePath(), kNewTree);
  }

  // Opens the parent and the stage as the install strategies do, each by one walk from "/". Done by
  // the caller once the folders are as the test wants them (and, for a user's side, in its process).
  void pin() {
    parent = transactions::PinDirectoryPath(parentPath().string());
    stageRoot = transactions::PinDirectoryPath(stagePath().string()).handle;
  }

  std::filesystem::path parentPath() const { return base_ / "install"; }
  std::filesystem::path targetPath() const { return parentPath() / "app"; }
  std::filesystem::path stagePath() const { return parentPath() / "app.stage"; }
  std::filesystem::path pathOf(std::string_view name) const { return parentPath() / name; }
  transactions::JournalFileNames names(std::string_view id = kTransactionId) const {
    return transactions::DeriveJournalFileNames("app", id);
  }

  // The options of a transaction on this site; tests change what they need before constructing it.
  transactions::DirectoryTransactionOptions options(const platform::EntryRenamer& renamer,
                                                    transactions::PreparedTransactionCallbacks callbacks = {},
                                                    std::string_view id = kTransactionId) {
    if (!parent.handle.valid()) {
      pin();
    }
    return {.targetParent = parent,
            .targetName = "app",
            .stageRoot = stageRoot,
            .transactionId = id,
            .ownerProcessId = platform::CurrentProcessId(),
            .expectedPayloadIdentity = PayloadIdentityFor(kNewTree.at("payload.txt")),
            .verifier = verifier,
            .callbacks = std::move(callbacks),
            .ownerStartIdentity = kDeadOwnerStartIdentity,
            .processes = platform::SystemProcessStartIdentities(),
            .renamer = renamer,
            .clock = platform::SystemClock()};
  }

  std::unique_ptr<transactions::WindowsDirectoryTransaction> makeTransaction(
      transactions::PreparedTransactionCallbacks callbacks = {}, std::string_view id = kTransactionId) {
    return std::make_unique<transactions::WindowsDirectoryTransaction>(
        options(platform::SystemEntryRenamer(), std::move(callbacks), id));
  }

  transactions::DirectoryTransactionRecovery makeRecovery(
      transactions::WindowsProcessLivenessChecker& liveness, bool rollBackOnly,
      std::string_view payload = kNewTree.at("payload.txt")) {
    return transactions::DirectoryTransactionRecovery({.targetPath = targetPath().string(),
                                                       .transactionId = kTransactionId,
                                                       .expectedPayloadIdentity = PayloadIdentityFor(payload),
                                                       .verifier = verifier,
                                                       .liveness = liveness,
                                                       .rollBackOnly = rollBackOnly});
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
  static constexpr std::int64_t kDeadOwnerStartIdentity = 1;

  TestPayloadVerifier verifier;
  transactions::PinnedDirectory parent;
  platform::FileHandle stageRoot;

 private:
  std::optional<ScratchDirectory> scratch_;
  std::filesystem::path base_;
};

}  // namespace hoistwarden::testing
