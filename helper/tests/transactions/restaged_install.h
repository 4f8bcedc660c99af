/*
 * Sets up an archive and an old install on disk, restages the archive and builds the transaction
 * that puts its payload in place of the old install. The constructor prepares the files, restage()
 * produces a result, and transaction() takes that result. Both steps share one pinned handle of
 * the target's parent and one transaction id. SealVerifier recomputes a payload's seal, to be
 * compared with the seal that the restage reported.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "directory_transaction_site.h"
#include "restage_test_support.h"
#include "transactions/archive_restage.h"
#include "transactions/directory_replacement_transaction.h"
#include "transactions/payload_seal.h"
#include "transactions/pinned_directory.h"
#include "transactions/windows_install_payload_verifier.h"
#include "zip_fixture.h"

namespace hoistwarden::testing {

// Verifies a payload by its seal, as the install strategies do after a restage.
class SealVerifier final : public transactions::WindowsInstallPayloadVerifier {
 public:
  SealVerifier(std::string descriptorSha256, std::string artifactSha256)
      : descriptorSha256_(std::move(descriptorSha256)), artifactSha256_(std::move(artifactSha256)) {}

  // The package id and both hashes go into the seal, so they must equal those given to the restage
  // or the seals differ. Handles collected in handles_ stay open across calls until
  // releaseRetainedHandles clears them.
  transactions::PayloadIdentity verify(const platform::FileHandle& directory,
                                       std::string_view name) override {
    return IdentityOfSeal(transactions::ComputePayloadSealAtPath(directory, name, kRestagePackageId,
                                                                 descriptorSha256_, artifactSha256_, handles_)
                              .payloadSealSha256);
  }
  void releaseRetainedHandles() override { handles_.clear(); }

  // Replaces just the seal in a fixed identity, so an expected and a verified identity can differ
  // in nothing else. It is static because expectedIdentity needs no verifier.
  static transactions::PayloadIdentity IdentityOfSeal(const std::string& sealSha256) {
    transactions::PayloadIdentity identity = PayloadIdentityFor("sealed");
    identity.payloadSealSha256 = sealSha256;
    return identity;
  }

 private:
  std::string descriptorSha256_;
  std::string artifactSha256_;
  std::vector<platform::FileHandle> handles_;
};

// A signed archive in an application's stage, the old install beside the target, and the two steps an
// install strategy runs on them: the restage and the directory transaction that activates its payload.
// The stage and the target's parent are pinned once, as the authorizers pin them.
class RestagedInstall {
 public:
  RestagedInstall(std::filesystem::path stage, std::filesystem::path parent,
                  const std::vector<ZipFixtureEntry>& entries, const Tree& oldTree)
      : stage_(std::move(stage)),
        parent_(std::move(parent)),
        artifact_(BuildZipFixture(entries)),
        descriptorSha_(transactions::RestageSha256Hex(kManifest)),
        artifactSha_(transactions::RestageSha256Hex(artifact_)),
        verifier_(descriptorSha_, artifactSha_) {
    WriteTree(parent_ / "app", oldTree);
    std::filesystem::create_directories(stage_);
    // The temporary stream closes at the end of this statement, so the whole archive is written
    // before a restage can read it.
    std::ofstream(stage_ / ".verna_lift_artifact.zip", std::ios::binary) << artifact_;
  }

  transactions::ArchiveRestageResult restage(transactions::RestageAuthority authority,
                                             transactions::RestageCaller caller) {
    pinParent();
    return transactions::RestageSignedArchive(
        {.stage = transactions::PinDirectoryPath(stage_.string()).handle,
         .restageParent = *targetParent_,
         .transactionId = kRestageTransactionId,
         .packageId = kRestagePackageId,
         .descriptorSha256 = descriptorSha_,
         .artifactSha256 = artifactSha_,
         .artifactLength = static_cast<std::int64_t>(artifact_.size()),
         .releaseManifestText = kManifest,
         .authority = authority,
         .caller = caller,
         .limits = transactions::kArchiveRestageHardBounds,
         .clock = platform::SystemClock()});
  }

  // The transaction that replaces "app" by the restaged payload and releases the restage right before
  // the payload moves.
  std::unique_ptr<transactions::WindowsDirectoryTransaction> transaction(
      transactions::ArchiveRestageResult& result) {
    // The hook holds a reference to the result, which therefore has to outlive the returned
    // transaction.
    pinParent();
    return std::make_unique<transactions::WindowsDirectoryTransaction>(
        transactions::DirectoryTransactionOptions{
            .targetParent = *targetParent_,
            .targetName = "app",
            .stageRoot = result.rootAuthority(),
            .transactionId = kRestageTransactionId,
            .ownerProcessId = platform::CurrentProcessId(),
            .expectedPayloadIdentity = expectedIdentity(result),
            .verifier = verifier_,
            .ownerStartIdentity = DirectoryTransactionSite::kDeadOwnerStartIdentity,
            .beforeStageMove = [&result] { result.release(); },
            .processes = platform::SystemProcessStartIdentities(),
            .renamer = platform::SystemEntryRenamer(),
            .clock = platform::SystemClock()});
  }

  transactions::PayloadIdentity expectedIdentity(const transactions::ArchiveRestageResult& result) const {
    return SealVerifier::IdentityOfSeal(result.payloadSealSha256());
  }
  SealVerifier& verifier() { return verifier_; }

  // The names in the target's parent.
  std::set<std::string> parentEntries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(parent_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  // This one text is both hashed into descriptorSha_ and passed to the restage as the manifest,
  // which keeps the two in agreement.
  static constexpr std::string_view kManifest = R"({"version":"3.0.0"})";

  // Pins on first use and keeps that handle, so a transaction works on the same directory as the
  // restage before it. Callers must run this before they dereference targetParent_.
  void pinParent() {
    if (!targetParent_) {
      targetParent_ = transactions::PinDirectoryPath(parent_.string());
    }
  }

  std::filesystem::path stage_;
  std::filesystem::path parent_;
  // The order of these members matters: the archive must exist before artifactSha_ is computed
  // from it, and both hashes before verifier_ receives them.
  std::string artifact_;
  std::string descriptorSha_;
  std::string artifactSha_;
  SealVerifier verifier_;
  std::optional<transactions::PinnedDirectory> targetParent_;
};

}  // namespace hoistwarden::testing
