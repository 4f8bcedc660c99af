// Machine-wide installs through a signed vendor installer: the application (a throwaway user) hands a
// staged installer over, the harness starts the helper as root on its pipe, and the helper runs the test
// installer after the application exited, in the way a row tells the installer to go. Each row ends when
// nothing of the scenario runs any more and then reads the target, the durable record and claim, the
// recovery task, the relaunch count and the events.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "install_run.h"
#include "protected_world_test.h"
#include "scenario_world.h"

namespace hoistwarden::e2e {
namespace {

struct InstallerRow {
  const char* name;
  // How the test installer goes.
  const char* installerMode;
  const char* crashAt;
  TransactionEnd end;
  ProcessEnd helperEnd;
  bool taskKept;
  std::vector<std::uint32_t> events;
};

void PrintTo(const InstallerRow& row, std::ostream* out) {
  *out << row.name;
}

class ProtectedInstallerScenario : public ProtectedWorldTest,
                                   public ::testing::WithParamInterface<InstallerRow> {
 protected:
  ProtectedInstallerScenario() : ProtectedWorldTest(ScenarioWorld::Kind::protectedInstaller) {}
};

TEST_P(ProtectedInstallerScenario, EndsInItsStateWithOneRelaunchAtMost) {
  const InstallerRow& row = GetParam();
  world_.installerRuns(row.installerMode);
  const BuiltStage stage = world_.stage();
  const AppRun install = RunInstall(world_, transactionId_, stage, row.crashAt);
  EXPECT_EQ(install.lines, std::vector<std::string>{"handedOver"}) << world_.eventLog();
  EXPECT_EQ(install.app, ProcessEnd::Exited(0));
  EXPECT_EQ(install.helper, row.helperEnd);
  ASSERT_TRUE(world_.awaitQuiet());

  EXPECT_EQ(taskRegistered(), row.taskKept);
  ExpectTransactionEnd(world_, transactionId_, row.end, row.events);
}

// The installer's run reports no progress events of its own, and its relaunch none (the directory
// swap's launch does): every row logs what the session and the recovery host log.
const InstallerRow kInstallerRows[] = {
    {"Installed",
     "ok",
     "",
     {"completed", "newTarget", "launched", 1},
     ProcessEnd::Exited(0),
     false,
     AfterCallerExit({1045})},
    // The installer fails before it changes anything: the old version stays and is started again, and
    // the installer's failure ends the helper.
    {"FailedKeepingTheOldVersion",
     "exit3",
     "",
     {"rolledBack", "oldTarget", "launched", 1},
     ProcessEnd::Exited(5),
     false,
     AfterCallerExit({1045})},
    // The new files are in place but nothing records their install: neither version is proven, the
    // target stays as the installer left it, the relaunch stays pending and nothing is started. The
    // helper keeps the task; the recovery host it started then finds the record final and, as a
    // protected host does for every result but "recoveryRequired", removes it.
    {"PartialNeedsManualAction",
     "partial",
     "",
     {"manualActionRequired", "none", "launchPending", 0, "", "newTarget"},
     ProcessEnd::Exited(5),
     false,
     AfterCallerExit({1045})},
    // The helper dies while the installer runs; the recovery host ends the installer it left, finds
    // the old version in place, rolls back and starts it again.
    {"KilledWhileTheInstallerRuns",
     "hang",
     "installerRunning",
     {"rolledBack", "oldTarget", "launched", 1},
     ProcessEnd::Killed(SIGKILL),
     false,
     AfterCallerExit({1045})},
};

INSTANTIATE_TEST_SUITE_P(Rows, ProtectedInstallerScenario, ::testing::ValuesIn(kInstallerRows),
                         [](const ::testing::TestParamInfo<InstallerRow>& info) { return info.param.name; });

}  // namespace
}  // namespace hoistwarden::e2e
