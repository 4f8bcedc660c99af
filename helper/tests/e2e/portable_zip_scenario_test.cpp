// Same-user installs of a signed ZIP through the real helper: the application (a throwaway user whose
// home holds the installation) starts the helper itself on its pipe. Each row ends when nothing of the
// scenario runs any more and then reads the target, the durable record and claim, the relaunch count
// and the events.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "helper_event_sequences.h"
#include "install_run.h"
#include "scenario_world.h"
#include "trust/inno_restage_fixture.h"

namespace hoistwarden::e2e {
namespace {

struct PortableRow {
  const char* name;
  const char* crashAt;
  // The per-user recovery host is killed too, and the logon trigger starts the task again.
  bool logon;
  TransactionEnd end;
  std::vector<std::uint32_t> events;
};

void PrintTo(const PortableRow& row, std::ostream* out) {
  *out << row.name;
}

class PortableZipScenario : public ::testing::TestWithParam<PortableRow> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << ScenarioWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
  }

  const std::string transactionId_ = testing::RandomTransactionId();
  ScenarioWorld world_{ScenarioWorld::Kind::portable};
};

TEST_P(PortableZipScenario, EndsInItsStateWithOneRelaunchAtMost) {
  const PortableRow& row = GetParam();
  const BuiltStage stage = world_.stage();
  const AppRun install = RunInstall(world_, transactionId_, stage, row.crashAt, [&] {
    if (row.logon) {
      EXPECT_EQ(world_.killRecoveryHosts(), 1);
    }
  });
  EXPECT_EQ(install.lines, std::vector<std::string>{"handedOver"}) << world_.eventLog();
  EXPECT_EQ(install.app, ProcessEnd::Exited(0));
  if (row.logon) {
    ASSERT_TRUE(world_.awaitQuiet());
    EXPECT_EQ(world_.starts(), 0) << "nothing relaunched before the logon";
    EXPECT_EQ(world_.runTasks("logon"), ProcessEnd::Exited(0));
  }
  ASSERT_TRUE(world_.awaitQuiet());

  ExpectTransactionEnd(world_, transactionId_, row.end, row.events);
}

std::vector<std::uint32_t> PortableAfterCallerExit(const std::vector<std::uint32_t>& events) {
  return FollowedBy(kPortableUntilCallerExit, events);
}

const PortableRow kPortableRows[] = {
    {"Committed",
     "",
     false,
     {"completed", "newTarget", "launched", 1},
     PortableAfterCallerExit(kCommittedAfterCallerExit)},
    // A commit accepted before the crash finishes forward; the application has exited before the logon,
    // so there is nobody to relaunch as.
    {"KilledAtBackupCreatedWithItsHostThenLogon",
     "backupCreated",
     true,
     {"completed", "newTarget", "launchFailed", 0},
     PortableAfterCallerExit({1004, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1042,
                              1043, 1044, 1045, 1000, 1032, 1033, 1034, 1035, 1036, 1037, 1038,
                              1039, 1040, 1042, 1043, 1044, 1045, 1042, 1043, 1044, 1046, 1045})},
};

INSTANTIATE_TEST_SUITE_P(Rows, PortableZipScenario, ::testing::ValuesIn(kPortableRows),
                         [](const ::testing::TestParamInfo<PortableRow>& info) { return info.param.name; });

}  // namespace
}  // namespace hoistwarden::e2e
