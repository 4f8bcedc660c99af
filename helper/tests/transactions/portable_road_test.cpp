// The portable road as the ordinary user that runs it: a restage with the exact-caller authority, the
// directory transaction, and recovery after the owner stopped mid-commit, all in a process of the
// throwaway user, in folders the user owns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "crash_injector.h"
#include "directory_transaction_site.h"
#include "platform/access_check.h"
#include "restage_test_support.h"
#include "seal_verifier.h"
#include "throwaway_user.h"
#include "transactions/archive_restage.h"
#include "transactions/directory_replacement_transaction.h"
#include "transactions/directory_transaction_recovery.h"
#include "zip_fixture.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;

TEST(PortableRoadTest, TheUserRestagesInstallsAndRecoversItsOwnApplication) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const fs::path stage = user.home() / "cache" / "verna_lift_stage_app";
  const fs::path parent = user.home() / "apps";
  const std::string artifact = testing::BuildZipFixture(
      {{"payload.txt", "portable"}, {"bin/glowmere-app", std::string(9000, 'p'), MZ_DEFLATED}});
  const std::string manifest = R"({"version":"5.0.0"})";
  const std::string descriptorSha = RestageSha256Hex(manifest);
  const std::string artifactSha = RestageSha256Hex(artifact);

  const std::string report = user.run([&]() -> std::string {
    fs::create_directories(stage);
    std::ofstream(stage / ".verna_lift_artifact.zip", std::ios::binary) << artifact;
    testing::WriteTree(parent / "app", testing::kOldTree);
    const platform::CredentialSnapshot caller = platform::CurrentCredentials();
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
                              .authority = RestageAuthority::portableExactCaller,
                              .caller = &caller,
                              .limits = kArchiveRestageHardBounds});
    testing::SealVerifier verifier(descriptorSha, artifactSha);
    const PayloadIdentity expected = testing::SealVerifier::IdentityOfSeal(result.payloadSealSha256());
    {
      // The owner stops right after the payload took the target's name.
      testing::CrashingInjector stop(TransactionCheckpoint::afterActivationMove, 1);
      WindowsDirectoryTransaction transaction(
          {.targetParent = targetParent,
           .targetName = "app",
           .stageRoot = result.rootAuthority(),
           .transactionId = testing::kRestageTransactionId,
           .ownerProcessId = platform::CurrentProcessId(),
           .expectedPayloadIdentity = expected,
           .verifier = verifier,
           .injector = &stop,
           .ownerStartIdentity = testing::DirectoryTransactionSite::kDeadOwnerStartIdentity,
           .beforeStageMove = [&result] { result.release(); }});
      transaction.prepare();
      transaction.acceptCommit();
      try {
        transaction.commit();
        return "the commit was not stopped";
      } catch (const testing::InjectedCrash&) {
      }
    }
    testing::FixedLiveness dead(false);
    DirectoryTransactionRecovery recovery({.targetPath = (parent / "app").string(),
                                           .transactionId = testing::kRestageTransactionId,
                                           .expectedPayloadIdentity = expected,
                                           .verifier = verifier,
                                           .liveness = dead});
    return recovery.recover() == DirectoryRecoveryOutcome::rolledForward ? "rolled forward" : "not recovered";
  });
  ASSERT_EQ(report, "rolled forward");

  EXPECT_EQ(testing::ReadTree(parent / "app"),
            (testing::Tree{{"payload.txt", "portable"}, {"bin/glowmere-app", std::string(9000, 'p')}}));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(parent)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"app"});
  EXPECT_FALSE(fs::exists(stage)) << "released: the user's stage is gone";
  for (const char* relative : {"app", "app/bin", "app/bin/glowmere-app"}) {
    SCOPED_TRACE(relative);
    struct stat status {};
    ASSERT_EQ(::stat((parent / relative).c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, user.uid());
    EXPECT_EQ(status.st_gid, user.gid());
    EXPECT_EQ(status.st_mode & 07777, 0700U) << "the exact caller's, nobody else's";
  }
}

}  // namespace
}  // namespace hoistwarden::transactions
