// The system unit the package ships, its command run in a control group of its own as the service
// manager starts and stops it, with a SYSTEM boot task whose recovery does not end until the test lets
// it go.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/owned_handle.h"
#include "platform/user_account.h"
#include "recovery/tasks/scheduled_task.h"
#include "recovery/tasks/scheduled_task_runner.h"
#include "recovery/tasks/scheduled_task_store.h"
#include "recovery/tasks/task_world.h"
#include "scenario_processes.h"
#include "service_unit.h"
#include "unit_control_group.h"

namespace hoistwarden::e2e {
namespace {

// The start of the unit may take this long on a busy machine; the recovery goes on for longer.
constexpr std::chrono::seconds kStartDeadline{60};

// A boot that the recovery holds would wait until the recovery ends: the start ends while the recovery
// runs, and the stop that follows kills nothing of it; the command ends once the recovery did.
TEST(BootUnit, ARecoveryThatHangsHoldsNeitherTheStartNorIsCutByTheStop) {
  testing::TaskWorld world;
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  UnitControlGroup group;
  if (!group.made()) {
    GTEST_SKIP() << "the unit's command needs a control group of its own: " << group.why();
  }
  ChildReaper reaper;
  const ServiceUnitFile unit = ReadBootUnitFile();
  EXPECT_EQ(unit.timeoutStopSec, "infinity") << "a stop would kill a recovery that runs longer";

  const std::string taskPath = "\\VernaLift-hanging";
  const std::filesystem::path host = world.installHost("hanging", "wait");
  platform::OwnedHandle store;
  ASSERT_EQ(recovery::OpenScheduledTaskStore(recovery::TaskStoreScope::system, true, store), 0);
  ASSERT_EQ(
      recovery::RegisterScheduledTask(
          store.get(), taskPath, testing::RecoveryTaskOf(host.string(), "SYSTEM", recovery::kTaskTriggerBoot),
          testing::kSystemTaskSddl, platform::SystemUserAccounts()),
      0);
  const std::vector<std::string> commandLine = BootUnitCommandLine(world.systemRoot());
  ASSERT_EQ(commandLine.size(), 2U);

  const auto started = Clock::now();
  ServiceUnitRun run(group, reaper, unit, {commandLine, std::nullopt, {}, false});
  ASSERT_TRUE(run.running());
  ASSERT_TRUE(run.awaitStarted(started + kStartDeadline)) << "the start waits for the recovery";
  const auto startTime = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  ASSERT_TRUE(testing::WaitUntil([&] { return !testing::TaskWorld::runs(host.parent_path()).empty(); }));
  EXPECT_EQ(testing::TaskWorld::taskState(taskPath), recovery::kTaskStateRunning);

  run.stop();
  testing::TaskWorld::release(host.parent_path());
  EXPECT_EQ(run.awaitEnd(), ProcessEnd::Exited(0));
  const std::optional<recovery::TaskRunState> state = testing::TaskWorld::runState(taskPath);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, recovery::TaskRunStatus::ended);
  EXPECT_EQ(state->exitStatus, 0) << "the recovery was cut short";
  EXPECT_EQ(testing::TaskWorld::runs(host.parent_path()).size(), 1U);
  RecordProperty("unitActiveAfterMilliseconds", std::to_string(startTime.count()));
}

}  // namespace
}  // namespace hoistwarden::e2e
