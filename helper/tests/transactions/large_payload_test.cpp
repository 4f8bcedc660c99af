// A payload of 5,000 entries through every walk that once held a descriptor per entry, under a soft
// limit of 256 open descriptors: a restage stopped after its seal, the next restage's removal of
// what that one left, its extraction and seal, and a commit that removes an old target of the same
// size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "directory_transaction_site.h"
#include "platform/access_check.h"
#include "restage_test_support.h"
#include "scratch_directory.h"
#include "seal_verifier.h"
#include "transactions/archive_restage.h"
#include "transactions/directory_replacement_transaction.h"
#include "zip_fixture.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;

constexpr int kDirectories = 50;
constexpr int kFilesPerDirectory = 99;  // 50 directories and 4,950 files: 5,000 entries

TEST(LargePayloadTest, RestagesSealsCommitsAndCleansUpFiveThousandEntriesUnderASoftLimitOf256) {
  testing::ScratchDirectory scratch;
  const fs::path stage = scratch.path() / "verna_lift_stage_app";
  const fs::path parent = scratch.path() / "install";
  std::vector<testing::ZipFixtureEntry> entries;
  testing::Tree newTree;
  for (int directory = 0; directory < kDirectories; ++directory) {
    const std::string folder = "d" + std::to_string(directory);
    entries.emplace_back(folder + "/");
    for (int file = 0; file < kFilesPerDirectory; ++file) {
      const std::string path = folder + "/f" + std::to_string(file);
      entries.emplace_back(path, "new " + path);
      newTree.emplace(path, "new " + path);
    }
  }
  testing::Tree oldTree;
  for (const auto& [path, content] : newTree) {
    oldTree.emplace(path, "old");
  }
  testing::WriteTree(parent / "app", oldTree);
  fs::create_directory(stage);
  const std::string artifact = testing::BuildZipFixture(entries);
  std::ofstream(stage / ".verna_lift_artifact.zip", std::ios::binary) << artifact;
  const std::string manifest = R"({"version":"4.0.0"})";
  const std::string descriptorSha = RestageSha256Hex(manifest);
  const std::string artifactSha = RestageSha256Hex(artifact);

  const std::string report = testing::RunWithDescriptorLimit(256, [&]() -> std::string {
    const platform::CredentialSnapshot caller = platform::CurrentCredentials();
    const PinnedDirectory targetParent = PinDirectoryPath(parent.string());
    const auto restage = [&](WindowsTransactionFaultInjector* injector) {
      return RestageSignedArchive({.stage = PinDirectoryPath(stage.string()).handle,
                                   .restageParent = targetParent,
                                   .transactionId = testing::kRestageTransactionId,
                                   .packageId = testing::kRestagePackageId,
                                   .descriptorSha256 = descriptorSha,
                                   .artifactSha256 = artifactSha,
                                   .artifactLength = static_cast<std::int64_t>(artifact.size()),
                                   .releaseManifestText = manifest,
                                   .authority = RestageAuthority::portableExactCaller,
                                   .caller = &caller,
                                   .limits = kArchiveRestageHardBounds,
                                   .faultInjector = injector});
    };
    try {
      testing::StopAtCheckpoint stop(RestageCheckpoint::payloadSealed);
      restage(&stop);
      return "the first restage was not stopped";
    } catch (const std::runtime_error&) {
    }
    ArchiveRestageResult result = restage(nullptr);
    testing::SealVerifier verifier(descriptorSha, artifactSha);
    WindowsDirectoryTransaction transaction(
        {.targetParent = targetParent,
         .targetName = "app",
         .stageRoot = result.rootAuthority(),
         .transactionId = testing::kRestageTransactionId,
         .ownerProcessId = platform::CurrentProcessId(),
         .expectedPayloadIdentity = testing::SealVerifier::IdentityOfSeal(result.payloadSealSha256()),
         .verifier = verifier,
         .ownerStartIdentity = testing::DirectoryTransactionSite::kDeadOwnerStartIdentity,
         .beforeStageMove = [&result] { result.release(); }});
    transaction.prepare();
    transaction.acceptCommit();
    transaction.commit();
    return "committed";
  });
  ASSERT_EQ(report, "committed");
  EXPECT_EQ(testing::ReadTree(parent / "app"), newTree);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(parent)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"app"}) << "the stopped restage's payload and record are gone";
  EXPECT_FALSE(fs::exists(stage));
}

}  // namespace
}  // namespace hoistwarden::transactions
