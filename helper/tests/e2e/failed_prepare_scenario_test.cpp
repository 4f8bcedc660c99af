// Installs whose prepare fails after the transaction's record exists, through the real helper: a target
// another transaction holds, an I/O error at the flush of the target lock, a recovery host that is not
// ready in time, machine-wide or per-user. Each leaves the target untouched; the helper ends the transaction
// rolled back, the next start answers so, nothing of it stays, and the application's next install goes ahead.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helper_event_sequences.h"
#include "install_run.h"
#include "protected_world_test.h"
#include "scenario_world.h"

namespace hoistwarden::e2e {
namespace {

struct FailedPrepareRow {
  const char* name;
  ScenarioWorld::Kind kind;
  // Another transaction's lock on the target while the install runs.
  bool targetHeld;
  HelperEnvironment helperEnvironment;
  std::vector<std::uint32_t> events;
};

void PrintTo(const FailedPrepareRow& row, std::ostream* out) {
  *out << row.name;
}

class FailedPrepareScenario : public ::testing::TestWithParam<FailedPrepareRow> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << ScenarioWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
    if (world_.kind() != ScenarioWorld::Kind::portable) {
      ASSERT_EQ(world_.runHelper({"--register-endpoint"}), ProcessEnd::Exited(0));
    }
  }

  // The target lock of another transaction, owned as the target's folder is.
  std::filesystem::path holdTarget() const {
    const std::filesystem::path lock =
        world_.target().parent_path() / ("." + world_.target().filename().string() + ".verna-lift.lock");
    std::ofstream(lock) << testing::RandomTransactionId();
    struct stat parent {};
    EXPECT_EQ(::stat(lock.parent_path().c_str(), &parent), 0);
    EXPECT_EQ(::chown(lock.c_str(), parent.st_uid, parent.st_gid), 0);
    return lock;
  }

  const std::string transactionId_ = testing::RandomTransactionId();
  ScenarioWorld world_{GetParam().kind};
};

TEST_P(FailedPrepareScenario, EndsRolledBackAndTheNextInstallGoesAhead) {
  const FailedPrepareRow& row = GetParam();
  const bool portable = row.kind == ScenarioWorld::Kind::portable;
  const BuiltStage stage = world_.stage();
  std::filesystem::path heldLock;
  if (row.targetHeld) {
    heldLock = holdTarget();
  }
  const AppRun install = RunInstallWith(world_, transactionId_, stage, row.helperEnvironment);
  ASSERT_EQ(install.lines.size(), 1U) << world_.eventLog();
  EXPECT_TRUE(install.lines[0].starts_with("failed ")) << install.lines[0];
  EXPECT_EQ(install.app, ProcessEnd::Exited(1));
  if (!portable) {
    EXPECT_EQ(install.helper, ProcessEnd::Exited(5));
  }
  ASSERT_TRUE(world_.awaitQuiet());
  if (row.targetHeld) {
    // The other transaction ends.
    std::filesystem::remove(heldLock);
  }
  ExpectTransactionEnd(world_, transactionId_, {"rolledBack", "oldTarget", "notRequested", 0, ""},
                       row.events);

  const AppRun next = RunNextStart(world_, "query", transactionId_);
  EXPECT_EQ(next.lines, std::vector<std::string>{"status rolledBack/rolledBack"});
  EXPECT_EQ(next.app, ProcessEnd::Exited(0));
  ASSERT_TRUE(world_.awaitQuiet());

  const std::string nextTransaction = testing::RandomTransactionId();
  const AppRun again =
      RunInstall(world_, nextTransaction, world_.stage("5d7a0c2e-1b3f-4a6d-8c9e-2f4a6b8d0c1e"));
  EXPECT_EQ(again.lines, std::vector<std::string>{"handedOver"}) << world_.eventLog();
  EXPECT_EQ(again.app, ProcessEnd::Exited(0));
  ASSERT_TRUE(world_.awaitQuiet());
  EXPECT_EQ(TextMember(world_.record(nextTransaction), "recordState"), "completed");
  EXPECT_TRUE(ReadTree(world_.target()) == world_.newTree());
  EXPECT_EQ(world_.leftovers(transactionId_), std::vector<std::string>{});
  EXPECT_EQ(world_.leftovers(nextTransaction), std::vector<std::string>{});
}

// The events of a session up to its prepare: those until the caller's exit without the wait for it.
std::vector<std::uint32_t> UntilPrepare(const std::vector<std::uint32_t>& untilCallerExit) {
  return {untilCallerExit.begin(), untilCallerExit.end() - 2};
}

// The failure's own event, the rollback's, and the recovery host's last mark once it found the
// transaction ended.
const FailedPrepareRow kFailedPrepareRows[] = {
    {"ProtectedTargetHeld",
     ScenarioWorld::Kind::protectedInstall,
     true,
     {},
     FollowedBy(UntilPrepare(kProtectedUntilCallerExit), {1036, 1010, 1011, 1045})},
    // The portable session reports the failed step (1035) and its own failure (1019) too.
    {"PortableTargetHeld",
     ScenarioWorld::Kind::portable,
     true,
     {},
     FollowedBy(UntilPrepare(kPortableUntilCallerExit), {1036, 1035, 1010, 1011, 1019, 1045})},
    {"ProtectedTargetLockFlushFails",
     ScenarioWorld::Kind::protectedInstall,
     false,
     {{"HOISTWARDEN_TEST_FAIL_AT", "targetLockFlush"}},
     FollowedBy(UntilPrepare(kProtectedUntilCallerExit), {1036, 1010, 1011, 1045})},
    // The prepare waits out the whole readiness limit.
    {"ProtectedRecoveryHostNeverReady",
     ScenarioWorld::Kind::protectedInstall,
     false,
     {{"HOISTWARDEN_TEST_STOP_AT", "recoveryHostReadiness"}},
     FollowedBy(UntilPrepare(kProtectedUntilCallerExit), {1058, 1010, 1011, 1045})},
    // The portable session marks the host's time-out (1031) and reports the host's failure (1023,
    // 1018) before its rollback.
    {"PortableRecoveryHostNeverReady",
     ScenarioWorld::Kind::portable,
     false,
     {{"HOISTWARDEN_TEST_STOP_AT", "recoveryHostReadiness"}},
     FollowedBy(UntilPrepare(kPortableUntilCallerExit), {1031, 1023, 1018, 1010, 1011, 1019, 1045})},
};

INSTANTIATE_TEST_SUITE_P(Rows, FailedPrepareScenario, ::testing::ValuesIn(kFailedPrepareRows),
                         [](const ::testing::TestParamInfo<FailedPrepareRow>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace hoistwarden::e2e
