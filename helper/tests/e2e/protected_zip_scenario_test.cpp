// Machine-wide installs of a signed ZIP through the real helper: the application (a throwaway user)
// hands the stage over, the harness starts the helper as root on its pipe, and the helper dies at a
// named checkpoint where a row says so. Each row ends when nothing of the scenario runs any more and
// then reads the target, the durable record and claim, the recovery task, the relaunch count and the
// events.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "install_run.h"
#include "protected_world_test.h"
#include "scenario_world.h"
#include "service_unit.h"

namespace hoistwarden::e2e {
namespace {

// Who resolves the transaction after the helper died.
enum class Resolver {
  // The helper itself, or the recovery host it started when it dies.
  helperOrHost,
  // The host is killed too; the boot trigger starts the recovery task again.
  boot,
  // As boot, by the command line of the system unit the package ships, run as the service manager runs
  // it: what the command leaves running when it exits is killed.
  bootUnit,
  // The host is killed too; the application's next start asks the helper to resolve after it exits.
  nextStart,
};

struct ProtectedRow {
  const char* name;
  const char* crashAt;
  Resolver resolver;
  TransactionEnd end;
  ProcessEnd helperEnd;
  std::vector<std::uint32_t> events;
};

void PrintTo(const ProtectedRow& row, std::ostream* out) {
  *out << row.name;
}

class ProtectedZipScenario : public ProtectedWorldTest, public ::testing::WithParamInterface<ProtectedRow> {};

using ProtectedZipQuery = ProtectedWorldTest;

TEST_P(ProtectedZipScenario, EndsInItsStateWithOneRelaunchAtMost) {
  const ProtectedRow& row = GetParam();
  std::optional<UnitControlGroup> unit;
  if (row.resolver == Resolver::bootUnit) {
    unit.emplace();
    if (!unit->made()) {
      GTEST_SKIP() << "the unit's command needs a control group of its own: " << unit->why();
    }
  }
  const BuiltStage stage = world_.stage();
  const AppRun install = RunInstall(world_, transactionId_, stage, row.crashAt, [&] {
    if (row.resolver != Resolver::helperOrHost) {
      EXPECT_EQ(world_.killRecoveryHosts(), 1);
    }
  });
  EXPECT_EQ(install.lines, std::vector<std::string>{"handedOver"}) << world_.eventLog();
  EXPECT_EQ(install.app, ProcessEnd::Exited(0));
  EXPECT_EQ(install.helper, row.helperEnd);

  ASSERT_TRUE(world_.awaitQuiet());
  if (row.resolver == Resolver::boot) {
    EXPECT_EQ(world_.starts(), 0) << "nothing relaunched before the boot";
    EXPECT_EQ(world_.runTasks("boot"), ProcessEnd::Exited(0));
  } else if (row.resolver == Resolver::bootUnit) {
    EXPECT_EQ(world_.starts(), 0) << "nothing relaunched before the boot";
    const std::vector<std::string> commandLine = BootUnitCommandLine(world_.root());
    ASSERT_EQ(commandLine.size(), 2U);
    EXPECT_EQ(commandLine[1], "boot");
    EXPECT_EQ(world_.runAsUnit(*unit, {commandLine, std::nullopt, {}, false}), ProcessEnd::Exited(0));
  } else if (row.resolver == Resolver::nextStart) {
    const AppRun next = RunNextStart(world_, "resolve", transactionId_);
    EXPECT_EQ(next.lines, std::vector<std::string>{"status targetActivated/recoveryRequired"});
    EXPECT_EQ(next.app, ProcessEnd::Exited(0));
    EXPECT_EQ(next.helper, ProcessEnd::Exited(0));
    ASSERT_TRUE(world_.awaitQuiet());
    // The resolution leaves the task to the next boot, which finds the transaction final and relaunches
    // nothing again.
    EXPECT_TRUE(taskRegistered());
    EXPECT_EQ(world_.starts(), 1);
    EXPECT_EQ(world_.runTasks("boot"), ProcessEnd::Exited(0));
  }
  ASSERT_TRUE(world_.awaitQuiet());

  EXPECT_FALSE(taskRegistered());
  ExpectTransactionEnd(world_, transactionId_, row.end, row.events);
}

// The application asks for the transaction's status while the helper waits for it to exit, and again
// at its next start once the recovery host finished the install the helper died in.
TEST_F(ProtectedZipQuery, AnswersDuringTheInstallAndAfterItsRecovery) {
  const BuiltStage stage = world_.stage();
  AppRun during;
  const AppRun install = RunInstall(world_, transactionId_, stage, "targetActivated",
                                    [&] { during = RunNextStart(world_, "query", transactionId_); });
  EXPECT_EQ(install.lines, std::vector<std::string>{"handedOver"}) << world_.eventLog();
  // The helper still runs: the transaction is not resolved yet.
  EXPECT_EQ(during.lines, std::vector<std::string>{"status prepared/recoveryRequired"});
  EXPECT_EQ(during.app, ProcessEnd::Exited(0));
  EXPECT_EQ(during.helper, ProcessEnd::Exited(0));
  ASSERT_TRUE(world_.awaitQuiet());

  const AppRun after = RunNextStart(world_, "query", transactionId_);
  EXPECT_EQ(after.lines, std::vector<std::string>{"status completed/completed"});
  EXPECT_EQ(after.app, ProcessEnd::Exited(0));
  EXPECT_EQ(after.helper, ProcessEnd::Exited(0));
  ASSERT_TRUE(world_.awaitQuiet());
  EXPECT_EQ(world_.starts(), 1) << "a query relaunches nothing";
  EXPECT_EQ(TextMember(world_.record(transactionId_), "recordState"), "completed");
}

// A commit accepted before the crash finishes forward from every checkpoint of the swap.
const ProtectedRow kProtectedRows[] = {
    {"Committed",
     "",
     Resolver::helperOrHost,
     {"completed", "newTarget", "launched", 1},
     ProcessEnd::Exited(0),
     AfterCallerExit(kCommittedAfterCallerExit)},
    {"KilledAtBackupCreated",
     "backupCreated",
     Resolver::helperOrHost,
     {"completed", "newTarget", "launched", 1},
     ProcessEnd::Killed(SIGKILL),
     AfterCallerExit({1004, 1045, 1016})},
    {"KilledAtTargetActivated",
     "targetActivated",
     Resolver::helperOrHost,
     {"completed", "newTarget", "launched", 1},
     ProcessEnd::Killed(SIGKILL),
     AfterCallerExit({1004, 1005, 1007, 1045, 1016})},
    // The application has exited before the boot: there is nobody to relaunch as.
    {"KilledAtTargetActivatedWithItsHostThenBoot",
     "targetActivated",
     Resolver::boot,
     {"completed", "newTarget", "launchFailed", 0},
     ProcessEnd::Killed(SIGKILL),
     AfterCallerExit({1004, 1005, 1007, 1000, 1042, 1043, 1044, 1045})},
    // The same, recovered by what the shipped system unit runs at boot.
    {"KilledAtTargetActivatedWithItsHostThenBootUnit",
     "targetActivated",
     Resolver::bootUnit,
     {"completed", "newTarget", "launchFailed", 0},
     ProcessEnd::Killed(SIGKILL),
     AfterCallerExit({1004, 1005, 1007, 1000, 1042, 1043, 1044, 1045})},
    // The host finds the claim consumed: relaunchFailure, and no second launch.
    {"KilledAtClaimConsumed",
     "claimConsumed",
     Resolver::helperOrHost,
     {"completed", "newTarget", "launchPending", 0},
     ProcessEnd::Killed(SIGKILL),
     AfterCallerExit({1004, 1005, 1007, 1008, 1013, 1014, 1045})},
    {"KilledAtTargetActivatedWithItsHostThenNextStart",
     "targetActivated",
     Resolver::nextStart,
     {"completed", "newTarget", "launched", 1},
     ProcessEnd::Killed(SIGKILL),
     AfterCallerExit({1004, 1005, 1007, 1000, 1016, 1000, 1042, 1043, 1044, 1045})},
};

INSTANTIATE_TEST_SUITE_P(Rows, ProtectedZipScenario, ::testing::ValuesIn(kProtectedRows),
                         [](const ::testing::TestParamInfo<ProtectedRow>& info) { return info.param.name; });

}  // namespace
}  // namespace hoistwarden::e2e
