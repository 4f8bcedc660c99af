// Machine-wide installs of a signed ZIP through the real helper: the application (a throwaway user)
// hands the stage over, the harness starts the helper as root on its pipe, and the helper dies at a
// named checkpoint where a row says so. Each row ends when nothing of the scenario runs any more and
// then reads the target, the durable record and claim, the recovery task, the relaunch count and the
// events.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "install_run.h"
#include "scenario_world.h"
#include "trust/inno_restage_fixture.h"

namespace hoistwarden::e2e {
namespace {

// Who resolves the transaction after the helper died.
enum class Resolver {
  // The helper itself, or the recovery host it started when it dies.
  helperOrHost,
  // The host is killed too; the boot trigger starts the recovery task again.
  boot,
  // The host is killed too; the application's next start asks the helper to resolve after it exits.
  nextStart,
};

struct ProtectedRow {
  const char* name;
  const char* crashAt;
  Resolver resolver;
  bool newTarget;
  const char* recordState;
  const char* verifiedOutcome;
  const char* relaunchState;
  int starts;
  ProcessEnd helperEnd;
  std::vector<std::uint32_t> events;
};

void PrintTo(const ProtectedRow& row, std::ostream* out) {
  *out << row.name;
}

class ProtectedZipScenario : public ::testing::TestWithParam<ProtectedRow> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << ScenarioWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
    ASSERT_EQ(world_.runHelper({"--register-endpoint"}), ProcessEnd::Exited(0));
  }

  // Whether a SYSTEM recovery task of the transaction is still registered.
  bool taskRegistered() const {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(world_.root() / "var/lib/verna-lift/tasks", error)) {
      if (entry.path().filename().string().find(transactionId_) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  const std::string transactionId_ = testing::RandomTransactionId();
  ScenarioWorld world_{ScenarioWorld::Kind::protectedInstall};
};

TEST_P(ProtectedZipScenario, EndsInItsStateWithOneRelaunchAtMost) {
  const ProtectedRow& row = GetParam();
  const BuiltStage stage = world_.stage();
  const AppRun install = RunInstall(world_, transactionId_, stage, row.crashAt, [&] {
    if (row.resolver != Resolver::helperOrHost) {
      EXPECT_EQ(world_.killRecoveryHosts(), 1);
    }
  });
  EXPECT_EQ(install.lines, std::vector<std::string>{"handedOver"});
  EXPECT_EQ(install.app, ProcessEnd::Exited(0));
  EXPECT_EQ(install.helper, row.helperEnd);

  if (row.resolver == Resolver::boot) {
    ASSERT_TRUE(world_.awaitQuiet());
    EXPECT_EQ(world_.starts(), 0) << "nothing relaunched before the boot";
    EXPECT_EQ(world_.runTasks("boot"), ProcessEnd::Exited(0));
  } else if (row.resolver == Resolver::nextStart) {
    ASSERT_TRUE(world_.awaitQuiet());
    const AppRun next = RunNextStart(world_, "resolve", transactionId_);
    EXPECT_EQ(next.app, ProcessEnd::Exited(0));
    EXPECT_EQ(next.helper, ProcessEnd::Exited(0));
    ASSERT_EQ(next.lines.size(), 1U);
    EXPECT_EQ(next.lines[0].rfind("status ", 0), 0U) << next.lines[0];
  }
  ASSERT_TRUE(world_.awaitQuiet());

  const Tree target = ReadTree(world_.target());
  const Tree& expected = row.newTarget ? world_.newTree() : world_.oldTree();
  EXPECT_TRUE(target == expected) << "differs:" << TreeDifference(target, expected);
  const std::optional<JsonValue> record = world_.record(transactionId_);
  ASSERT_TRUE(record);
  EXPECT_EQ(TextMember(record, "recordState"), row.recordState);
  EXPECT_EQ(TextMember(record, "verifiedOutcome"), row.verifiedOutcome);
  EXPECT_EQ(TextMember(record, "relaunchState"), row.relaunchState);
  EXPECT_EQ(TextMember(world_.claim(transactionId_), "state"), "consumed");
  EXPECT_EQ(world_.starts(), row.starts);
  EXPECT_FALSE(taskRegistered());
  EXPECT_EQ(world_.events(), row.events) << world_.eventLog();
}

const ProtectedRow kProtectedRows[] = {
    {"Committed", "", Resolver::helperOrHost, true, "completed", "newTarget", "launched", 1, ProcessEnd::Exited(0), {}},
    {"KilledAtBackupCreated", "backupCreated", Resolver::helperOrHost, false, "rolledBack", "oldTarget", "launched",
     1, ProcessEnd::Killed(SIGKILL), {}},
    {"KilledAtTargetActivated", "targetActivated", Resolver::helperOrHost, true, "completed", "newTarget",
     "launched", 1, ProcessEnd::Killed(SIGKILL), {}},
    {"KilledAtTargetActivatedWithItsHostThenBoot", "targetActivated", Resolver::boot, true, "completed",
     "newTarget", "launched", 1, ProcessEnd::Killed(SIGKILL), {}},
    {"KilledAtClaimConsumed", "claimConsumed", Resolver::helperOrHost, true, "completed", "newTarget",
     "launchPending", 0, ProcessEnd::Killed(SIGKILL), {}},
    {"KilledAtTargetActivatedWithItsHostThenNextStart", "targetActivated", Resolver::nextStart, true,
     "completed", "newTarget", "launched", 1, ProcessEnd::Killed(SIGKILL), {}},
};

INSTANTIATE_TEST_SUITE_P(Rows, ProtectedZipScenario, ::testing::ValuesIn(kProtectedRows),
                         [](const ::testing::TestParamInfo<ProtectedRow>& info) { return info.param.name; });

}  // namespace
}  // namespace hoistwarden::e2e
