// A portable install whose executor, and then its recovery host too, die by SIGKILL in the middle of the
// directory swap: the per-user recovery finishes it, from the host prepare started or from the stable
// copy the task runs at the user's next logon.
#if HOISTWARDEN_TEST_ROOTS

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "platform/test_build_hooks.h"
#include "platform/test_seam.h"
#include "portable_prepared_transaction_world.h"

namespace hoistwarden::recovery {
namespace {

using Transaction = WindowsPortableDirectoryPreparedTransaction;

// Kills this process at one crash checkpoint, as a crash there would.
class KillAtCrashCheckpoint final : public platform::TestCrashCheckpoints {
 public:
  explicit KillAtCrashCheckpoint(platform::TestCrashCheckpoint checkpoint) : checkpoint_(checkpoint) {}
  void reached(platform::TestCrashCheckpoint checkpoint) noexcept override {
    if (checkpoint == checkpoint_) {
      ::raise(SIGKILL);
    }
  }

 private:
  platform::TestCrashCheckpoint checkpoint_;
};

class PortableTransactionCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!world_.helper().ready()) {
      GTEST_SKIP() << testing::PortableHelperWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
    // The executor dies once the target moved to its backup; the host it started is told nothing.
    ASSERT_TRUE(world_.executeUntilKilled([](Transaction& transaction) {
      transaction.prepare();
      KillAtCrashCheckpoint crash(platform::TestCrashCheckpoint::backupCreated);
      const platform::ScopedTestSeam<platform::TestCrashCheckpoints> installed(crash);
      transaction.acceptCommit();
      transaction.commitAfterExit();
    }));
    ASSERT_EQ(world_.record(), "commitAccepted none launchPending");
    ASSERT_FALSE(std::filesystem::exists(world_.target())) << "the target is in its backup";
  }

  testing::PortablePreparedTransactionWorld world_;
};

TEST_F(PortableTransactionCrashTest, TheHostStartedByPrepareRollsForwardAndRelaunchesOnce) {
  world_.endCallerAndAwaitHosts();
  EXPECT_EQ(world_.record(), "completed newTarget launched");
  EXPECT_EQ(testing::ReadText(world_.target() / "glowmere"), world_.newProgram());
  EXPECT_EQ(testing::ReadText(world_.relaunchCount()), "launched\n");
  EXPECT_FALSE(std::filesystem::exists(world_.taskFolder()));
}

TEST_F(PortableTransactionCrashTest, WithTheHostKilledTooTheStableCopyFinishesAtTheNextLogon) {
  world_.killHosts();
  world_.endCallerAndAwaitHosts();
  ASSERT_EQ(world_.record(), "commitAccepted none launchPending") << "nobody resolved it yet";
  ASSERT_TRUE(std::filesystem::exists(world_.taskFolder()));

  world_.logOnAndAwaitTheTask();
  EXPECT_EQ(world_.helper().hostRuns().size(), 2U) << "the logon ran the stable copy once";
  EXPECT_FALSE(std::filesystem::exists(world_.taskFolder()));
  EXPECT_EQ(testing::ReadText(world_.target() / "glowmere"), world_.newProgram());
  EXPECT_TRUE(world_.record().starts_with("completed newTarget ")) << world_.record();
  EXPECT_EQ(testing::ReadText(world_.relaunchCount()), "") << "no caller is left to relaunch for";
}

}  // namespace
}  // namespace hoistwarden::recovery

#endif
