// A machine-wide install of a release of many files through the real helper: every file that
// describes the stage (its provenance marker above all) grows with the number of files, and each must
// fit the bounds the helper, the runner and the application share.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "helper_event_sequences.h"
#include "install_run.h"
#include "scenario_world.h"
#include "trust/inno_restage_fixture.h"

namespace hoistwarden::e2e {
namespace {

constexpr std::size_t kReleaseFiles = 20000;

TEST(LargeReleaseScenario, InstallsTwentyThousandFilesAndRelaunchesOnce) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << ScenarioWorld::kSkipMessage;
  }
  ScenarioWorld world(ScenarioWorld::Kind::protectedInstall, 0, kReleaseFiles);
  ASSERT_TRUE(world.ready());
  ASSERT_EQ(world.runHelper({"--register-endpoint"}), ProcessEnd::Exited(0));
  const std::string transactionId = testing::RandomTransactionId();
  const BuiltStage stage = world.stage();
  const AppRun install = RunInstall(world, transactionId, stage);
  EXPECT_EQ(install.lines, std::vector<std::string>{"handedOver"}) << world.eventLog();
  EXPECT_EQ(install.app, ProcessEnd::Exited(0));
  EXPECT_EQ(install.helper, ProcessEnd::Exited(0));
  ASSERT_TRUE(world.awaitQuiet());
  ExpectTransactionEnd(world, transactionId, {"completed", "newTarget", "launched", 1},
                       FollowedBy(kProtectedUntilCallerExit, kCommittedAfterCallerExit));
}

}  // namespace
}  // namespace hoistwarden::e2e
