#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "directory_transaction_site.h"
#include "restage_test_support.h"
#include "seal_verifier.h"
#include "transactions/archive_restage.h"
#include "transactions/directory_replacement_transaction.h"
#include "zip_fixture.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;

TEST(ArchiveRestageTransactionTest, TheTransactionReleasesTheRestageAndInstallsItsPayload) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the protected restage descriptor gives objects to root";
  }
  testing::ScratchDirectory scratch;
  const fs::path stage = scratch.path() / "verna_lift_stage_app";
  const fs::path parent = scratch.path() / "install";
  testing::WriteTree(parent / "app", testing::kOldTree);
  fs::create_directory(stage);
  const std::string artifact = testing::BuildZipFixture(
      {{"payload.txt", "restaged"}, {"bin/tool", std::string(5000, 'x'), MZ_DEFLATED}});
  std::ofstream(stage / ".verna_lift_artifact.zip", std::ios::binary) << artifact;
  const std::string manifest = R"({"version":"3.0.0"})";
  const std::string descriptorSha = RestageSha256Hex(manifest);
  const std::string artifactSha = RestageSha256Hex(artifact);

  // The authorizer pins the stage and the target's parent once; both steps work on those handles.
  const PinnedDirectory targetParent = PinDirectoryPath(parent.string());
  ArchiveRestageResult result =
      RestageSignedArchive({.stage = PinDirectoryPath(stage.string()).handle,
                            .restageParent = targetParent,
                            .transactionId = testing::kRestageTransactionId,
                            .packageId = testing::kRestagePackageId,
                            .descriptorSha256 = descriptorSha,
                            .artifactSha256 = artifactSha,
                            .artifactLength = static_cast<std::int64_t>(artifact.size()),
                            .releaseManifestText = manifest,
                            .authority = RestageAuthority::installerProtected,
                            .limits = kArchiveRestageHardBounds});
  EXPECT_EQ(result.payloadRootPath(), (parent / result.payloadDirectoryName()).string());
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

  EXPECT_EQ(testing::ReadTree(parent / "app"),
            (testing::Tree{{"payload.txt", "restaged"}, {"bin/tool", std::string(5000, 'x')}}));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(parent)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"app"});
  EXPECT_FALSE(fs::exists(stage));
}

}  // namespace
}  // namespace hoistwarden::transactions
