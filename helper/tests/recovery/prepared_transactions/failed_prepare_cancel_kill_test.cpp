// A failed prepare's cancel killed at each of its system calls that may change files (a kill at any other
// call leaves what one at the next such call leaves), as a crash in that stretch would stop it: what the
// boot's recovery task and the application's next start then do ends the transaction rolled back with
// the old tree in place and nothing of it left.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/event_sink.h"
#include "platform/test_seam.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/prepared_transactions/directory_prepared_transaction_fixture.h"
#include "recovery/protected_host/task_scheduler_windows_recovery_host_controller.h"
#include "recovery/protected_host/windows_recovery_task_definition.h"
#include "recovery/tasks/task_world.h"
#include "system_call_kill.h"
#include "trust/inno_restage_fixture.h"

namespace hoistwarden::recovery {
namespace {

// Bounds the stretch a SystemCallKill counts to the cancel of a failed prepare: it starts at the first
// event of the prepare's end, the failure's own (1036, the target lock) or the start of the rollback
// (1010) where the failure reports none, and the child ends at the rollback's success (1011), once the
// cancel wrote everything it writes.
class CancelStretch final : public platform::EventSink {
 public:
  CancelStretch() = default;
  CancelStretch(const CancelStretch&) = delete;
  CancelStretch& operator=(const CancelStretch&) = delete;
  ~CancelStretch() override = default;

  void write(const char*, std::uint32_t eventId, platform::EventType, std::string_view) noexcept override {
    if (!marked_ && (eventId == 1036 || eventId == 1010)) {
      marked_ = true;
      testing::MarkSystemCallCountStart();
    } else if (marked_ && eventId == 1011) {
      ::_exit(0);
    }
  }

 private:
  bool marked_ = false;
  platform::ScopedTestSeam<platform::EventSink> installed_{*this};
};

// How the prepare fails: before the restage released its objects, or after the payload moved to its
// prepared name, which the cancel moves back.
struct CancelKill {
  const char* name;
  const char* failAt;
};

void PrintTo(const CancelKill& kill, std::ostream* out) {
  *out << kill.name;
}

class FailedPrepareCancelKillTest : public DirectoryPreparedTransactionTest,
                                    public ::testing::WithParamInterface<CancelKill> {
 protected:
  // What follows a helper killed anywhere: the boot starts the recovery task while it is registered, whose
  // host resolves the transaction and removes the task unless the transaction still needs recovery; then
  // the application's next start resolves a transaction its record leaves open.
  void recoverAsTheBootAndTheNextStart() const {
    if (testing::TaskWorld::taskState(taskPath()) != -1 && resolve().resultCode != "recoveryRequired") {
      TaskSchedulerWindowsRecoveryHostController().remove(
          BuildRecoveryTaskDefinition(host_->endpoint(), transactionId_, std::string(43, 'A')));
    }
    const std::optional<PersistentTransactionRecord> left = record();
    if (left && !IsTerminalRecordState(left->recordState)) {
      resolve();
    }
  }
};

TEST_P(FailedPrepareCancelKillTest, EndsRolledBackWithTheOldTreeAndNothingLeft) {
  const std::string oldProgram = testing::ReadText(world_.target() / testing::kInstallExecutable);
  const std::set<std::string> before = NamesBeside(world_);
  // The hosts the tasks start end at once: the test resolves in their place.
  host_->releaseHosts();
  int killAt = 1;
  for (;; ++killAt) {
    ASSERT_LT(killAt, 2000) << "the cancel never finished";
    // A transaction of its own each time, from the application's stage, which a released restage removes.
    transactionId_ = testing::RandomTransactionId();
    host_->rebind(transactionId_);
    makeStage();
    const testing::SystemCallKillEnd end = testing::SystemCallKill(
        [&] {
          std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
          const FailAt failAt(GetParam().failAt);
          const CancelStretch stretch;
          host_->prepareWithReadyHost([&] { prepared->prepare(); });
        },
        killAt, {.fromMark = true, .fileChangesOnly = true});
    ASSERT_NE(end, testing::SystemCallKillEnd::failed) << "at call " << killAt;
    SCOPED_TRACE("killed at call " + std::to_string(killAt) + " of the cancel that may change files");
    recoverAsTheBootAndTheNextStart();
    const std::optional<PersistentTransactionRecord> settled = record();
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->recordState, "rolledBack");
    EXPECT_EQ(settled->verifiedOutcome, "oldTarget");
    EXPECT_EQ(testing::TaskWorld::taskState(taskPath()), -1) << "the recovery task is left";
    EXPECT_EQ(NamesBeside(world_), before) << "something of the transaction stays beside the target";
    EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), oldProgram);
    if (end == testing::SystemCallKillEnd::finished || HasFailure()) {
      break;
    }
  }
  EXPECT_GT(killAt, 10) << "the cancel was not reached";
  // How many calls of the cancel may change files, each a kill point.
  ::testing::Test::RecordProperty("kill_points", killAt - 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedPrepareCancelKillTest,
                         ::testing::Values(CancelKill{"TargetLockFlushFails", "targetLockFlush"},
                                           CancelKill{"PreparedRecordWriteFails", "preparedRecordWrite"}),
                         [](const ::testing::TestParamInfo<CancelKill>& info) { return info.param.name; });

}  // namespace
}  // namespace hoistwarden::recovery
