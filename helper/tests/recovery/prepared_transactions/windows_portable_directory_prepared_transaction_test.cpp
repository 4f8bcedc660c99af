/*
 * Drives a directory transaction through prepare, acceptCommit and commitAfterExit in a test
 * world, then compares the string returned by execute, the stored record and the presence of the
 * recovery task's folder. Prepare also starts a recovery host, so the transaction can be finished
 * by the caller's own commit or looked at again by the host once the caller has ended. The cases
 * cover a full commit, a task that resists removal, a refusal before anything is stored and a host
 * that is not ready in time.
 */
#if HOISTWARDEN_TEST_ROOTS

#include "recovery/prepared_transactions/windows_portable_directory_prepared_transaction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "portable_prepared_transaction_world.h"
#include "recovery/portable_endpoint/portable_recovery_messages.h"

namespace hoistwarden::recovery {
namespace {

using Transaction = WindowsPortableDirectoryPreparedTransaction;

class PortablePreparedTransactionTest : public ::testing::Test {
 protected:
  // A helper world that cannot be set up skips the test, while an unready transaction world on top
  // of a ready helper fails it. Either way gtest does not run the test body.
  void SetUp() override {
    if (!world_.helper().ready()) {
      GTEST_SKIP() << testing::PortableHelperWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
  }

  testing::PortablePreparedTransactionWorld world_;
};

TEST_F(PortablePreparedTransactionTest, PreparesCommitsRelaunchesOnceAndRemovesTheTask) {
  EXPECT_EQ(world_.execute([&](Transaction& transaction) {
    transaction.prepare();
    // The folder is checked between the steps because commitAfterExit removes it again: its
    // absence at the end would say nothing about whether prepare had made it.
    if (!std::filesystem::exists(world_.taskFolder())) {
      throw std::runtime_error("no recovery task after prepare");
    }
    transaction.acceptCommit();
    transaction.commitAfterExit();
  }),
            "ok 1024 1028 1004 1005 1007 1008 1013 1014 1016");
  EXPECT_EQ(world_.record(), "completed newTarget launched");
  EXPECT_EQ(testing::ReadText(world_.target() / "glowmere"), world_.newProgram());
  EXPECT_FALSE(std::filesystem::exists(world_.taskFolder())) << "the task went with the relaunch";

  SCOPED_TRACE("the recovery host started by prepare finds the outcome and starts nothing more");
  // A second launch could only come from the host after the caller has ended, so the counts below
  // are read once the hosts are done.
  world_.endCallerAndAwaitHosts();
  EXPECT_EQ(world_.helper().hostRuns().size(), 1U);
  EXPECT_EQ(testing::ReadText(world_.relaunchCount()), "launched\n");
  EXPECT_EQ(world_.record(), "completed newTarget launched");
}

TEST_F(PortablePreparedTransactionTest, ATaskThatCannotGoAfterTheRelaunchIsReportedAndLeftToTheHost) {
  // The task's folder cannot change while its mode lacks write access: removal fails, the install does not.
  EXPECT_EQ(world_.execute([&](Transaction& transaction) {
    transaction.prepare();
    transaction.acceptCommit();
    ::chmod(world_.taskFolder().c_str(), 0500);
    transaction.commitAfterExit();
    ::chmod(world_.taskFolder().c_str(), 0700);
  }),
            "ok 1024 1028 1004 1005 1007 1008 1013 1014 1016 1018");
  EXPECT_EQ(world_.record(), "completed newTarget launched");
  EXPECT_TRUE(std::filesystem::exists(world_.taskFolder()));

  // The folder's mode is 0700 again, so the host can do the removal that failed for the caller.
  world_.endCallerAndAwaitHosts();
  EXPECT_FALSE(std::filesystem::exists(world_.taskFolder())) << "the host found the outcome and removed it";
  EXPECT_EQ(testing::ReadText(world_.relaunchCount()), "launched\n");
}

TEST_F(PortablePreparedTransactionTest, RefusesAtTheLocatorBeforeAnyRecordOrTask) {
  const PortableRecoveryEndpoint elsewhere = world_.endpointIn(world_.helper().user().home() / "elsewhere");
  const std::string outcome =
      world_.execute([](Transaction& transaction) { transaction.prepare(); }, "recover",
                     testing::PortablePreparedTransactionWorld::kReadyHostTimeoutMilliseconds, elsewhere);
  EXPECT_TRUE(outcome.ends_with(" 1030")) << outcome;
  EXPECT_EQ(world_.record(), "none");
  EXPECT_FALSE(std::filesystem::exists(world_.taskFolder()));
}

TEST_F(PortablePreparedTransactionTest, AHostNotReadyInTimeEndsRolledBackWithTheTaskRemoved) {
  // A timeout shorter than the host's own start: the prepare gives up before the host looks for its starter.
  EXPECT_EQ(world_.execute([](Transaction& transaction) { transaction.prepare(); }, "hang", 1),
            std::string(portable_run_message::kHostStartupTimedOut) + " 1024 1028 1031 1023 1018 1010 1011");
  EXPECT_EQ(world_.record(), "rolledBack oldTarget notRequested");
  EXPECT_FALSE(std::filesystem::exists(world_.taskFolder()));
}

}  // namespace
}  // namespace hoistwarden::recovery

#endif
