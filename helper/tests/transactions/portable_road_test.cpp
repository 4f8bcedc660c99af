// The portable road as the ordinary user that runs it: a restage with the exact-caller authority, the
// directory transaction, and recovery after the owner stopped mid-commit, all in a process of the
// throwaway user, in folders the user owns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "crash_injector.h"
#include "directory_transaction_site.h"
#include "platform/access_check.h"
#include "platform/test_seam.h"
#include "restaged_install.h"
#include "throwaway_user.h"
#include "transactions/directory_transaction_recovery.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;

// Runs the whole sequence inside one lambda as the throwaway user and hands back a short text. The
// resulting files are then inspected by the parent process, which did not take part in making
// them.
TEST(PortableRoadTest, TheUserRestagesInstallsAndRecoversItsOwnApplication) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const fs::path stage = user.home() / "cache" / "verna_lift_stage_app";
  const fs::path parent = user.home() / "apps";
  const std::string report = user.run([&]() -> std::string {
    // The second entry is stored deflated and 9000 bytes long, so the restage has to inflate it;
    // the tree comparison at the end checks the result.
    testing::RestagedInstall install(
        stage, parent,
        {{"payload.txt", "portable"}, {"bin/glowmere-app", std::string(9000, 'p'), MZ_DEFLATED}},
        testing::kOldTree);
    // The exact-caller authority needs to know whom the objects belong to, so the credentials are
    // taken inside the user's process.
    const platform::CredentialSnapshot caller = platform::CurrentCredentials();
    ArchiveRestageResult result = install.restage(RestageAuthority::portableExactCaller, &caller);
    // Taken before the transaction starts, because recovery later has to recognise the payload by
    // this identity after it has moved.
    const PayloadIdentity expected = install.expectedIdentity(result);
    {
      // The owner stops right after the payload took the target's name.
      testing::CrashingInjector stop(TransactionCheckpoint::afterActivationMove, 1);
      // The injector stays installed for this block only. The transaction is declared later and so
      // destroyed first, while the injector is still in place; recovery below runs without it.
      const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(stop);
      auto transaction = install.transaction(result);
      transaction->prepare();
      transaction->acceptCommit();
      try {
        transaction->commit();
        return "the commit was not stopped";
      } catch (const testing::InjectedCrash&) {
      }
    }
    // The stopped owner and the recovery share one process, which is plainly still running. The
    // fixed answer "dead" lets recovery take the transaction over.
    testing::FixedLiveness dead(false);
    DirectoryTransactionRecovery recovery({.targetPath = (parent / "app").string(),
                                           .transactionId = testing::kRestageTransactionId,
                                           .expectedPayloadIdentity = expected,
                                           .verifier = install.verifier(),
                                           .liveness = dead});
    // The payload already had the target's name when the commit stopped, so finishing the commit
    // is the expected outcome; any other outcome counts as a failure.
    return recovery.recover() == DirectoryRecoveryOutcome::rolledForward ? "rolled forward" : "not recovered";
  });
  ASSERT_EQ(report, "rolled forward");

  EXPECT_EQ(testing::ReadTree(parent / "app"),
            (testing::Tree{{"payload.txt", "portable"}, {"bin/glowmere-app", std::string(9000, 'p')}}));
  // Listing the whole parent catches whatever the transaction put beside the target: after
  // recovery "app" must be the sole entry.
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
    // The mask keeps the setuid, setgid and sticky bits in the comparison, so an extra special bit
    // fails as well.
    EXPECT_EQ(status.st_mode & 07777, 0700U) << "the exact caller's, nobody else's";
  }
}

}  // namespace
}  // namespace hoistwarden::transactions
