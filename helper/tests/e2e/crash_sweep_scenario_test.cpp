// The helper killed at every crash checkpoint of the test build, each followed by a recovery road: the
// recovery host the helper started, a boot run of the task runner, or the application's next start;
// every road ends at a later boot, and where the helper died before its recovery task was published,
// at the application's next start too: nothing else knows of that transaction. Whatever the checkpoint and
// the road, the installation ends as exactly the old or the new tree (the old one, with no record, where the
// helper died before the transaction had its record), the durable record says which, the application was
// started once at most, and nothing of the transaction is left: no recovery task and no
// object of the helper's beside the target. The rows come from the checkpoints' table, so a checkpoint added
// there is swept too; the roads are taken in turn, as few rows as reach every checkpoint once and every road
// twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "install_run.h"
#include "protected_world_test.h"
#include "scenario_world.h"

namespace hoistwarden::e2e {
namespace {

// Who resolves the transaction after the helper died.
enum class Road { host, boot, nextStart };

constexpr Road kRoads[] = {Road::host, Road::boot, Road::nextStart};

struct SweepRow {
  std::string checkpoint;
  Road road;
  ScenarioWorld::Kind kind;
};

std::string RoadName(Road road) {
  switch (road) {
    case Road::host:
      return "Host";
    case Road::boot:
      return "Boot";
    case Road::nextStart:
      return "NextStart";
  }
  return {};
}

std::string RowName(const SweepRow& row) {
  std::string name = "KilledAt" + row.checkpoint + "Then" + RoadName(row.road);
  name[8] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[8])));
  return name;
}

void PrintTo(const SweepRow& row, std::ostream* out) {
  *out << RowName(row);
}

// Only an installer's run reaches this checkpoint; every other one is swept on a ZIP install, and a
// row whose helper was not killed there fails.
ScenarioWorld::Kind WorldReaching(const std::string& checkpoint) {
  return checkpoint == platform::TestCrashCheckpointName(platform::TestCrashCheckpoint::installerRunning)
             ? ScenarioWorld::Kind::protectedInstaller
             : ScenarioWorld::Kind::protectedInstall;
}

bool IsOneOf(const std::string& checkpoint, std::initializer_list<platform::TestCrashCheckpoint> among) {
  return std::any_of(among.begin(), among.end(), [&](platform::TestCrashCheckpoint one) {
    return checkpoint == platform::TestCrashCheckpointName(one);
  });
}

// Checkpoints that come before the transaction's record exists: the helper died in its restage or while it
// built the transaction's key. Nothing touched the target yet, and no road may leave a record.
bool ReachedBeforeTheRecordExists(const std::string& checkpoint) {
  using platform::TestCrashCheckpoint;
  return IsOneOf(checkpoint,
                 {TestCrashCheckpoint::restagePayloadExtracted, TestCrashCheckpoint::restageRecordCreated,
                  TestCrashCheckpoint::restageCopyCreated, TestCrashCheckpoint::restagePayloadRootCreated,
                  TestCrashCheckpoint::restageEntryCreated, TestCrashCheckpoint::transactionKeyMade,
                  TestCrashCheckpoint::transactionKeyBuilt});
}

// Checkpoints that come before the recovery task is published: neither a host nor a boot run exists
// for the transaction then, and only the application's next start resolves it.
bool ReachedBeforeTheTaskExists(const std::string& checkpoint) {
  using platform::TestCrashCheckpoint;
  return ReachedBeforeTheRecordExists(checkpoint) ||
         IsOneOf(checkpoint,
                 {TestCrashCheckpoint::taskDirectoryMade, TestCrashCheckpoint::taskDefinitionWritten,
                  TestCrashCheckpoint::taskDescriptorWritten, TestCrashCheckpoint::taskFilesWritten});
}

// Every checkpoint once at least, and every road at least this often: a table of few checkpoints
// takes several roads per checkpoint, a large one one road each, the roads in turn.
constexpr std::size_t kRowsPerRoad = 2;

std::vector<SweepRow> SweepRows() {
  const std::vector<std::string> checkpoints = TestCrashCheckpointNames();
  const std::size_t roads = std::size(kRoads);
  const std::size_t perCheckpoint =
      std::clamp<std::size_t>((kRowsPerRoad * roads + checkpoints.size() - 1) / checkpoints.size(), 1, roads);
  std::vector<SweepRow> rows;
  for (std::size_t index = 0; index < checkpoints.size(); ++index) {
    for (std::size_t turn = 0; turn < perCheckpoint; ++turn) {
      rows.push_back({checkpoints[index], kRoads[(index * perCheckpoint + turn) % roads],
                      WorldReaching(checkpoints[index])});
    }
  }
  return rows;
}

class CrashSweep : public ProtectedWorldTest, public ::testing::WithParamInterface<SweepRow> {
 protected:
  CrashSweep() : ProtectedWorldTest(GetParam().kind) {}
};

TEST_P(CrashSweep, EndsWholeWithNothingOfTheTransactionLeft) {
  const SweepRow& row = GetParam();
  // An installer world's installer never ends by itself: the recovery ends it.
  world_.installerRuns("hang");
  const BuiltStage stage = world_.stage();
  const AppRun install = RunInstall(world_, transactionId_, stage, row.checkpoint, [&] {
    if (row.road != Road::host) {
      world_.killRecoveryHosts();
    }
  });
  EXPECT_EQ(install.helper, ProcessEnd::Killed(SIGKILL)) << "the install never reached " << row.checkpoint;

  if (row.road == Road::host) {
    ASSERT_TRUE(world_.awaitQuiet());
  } else if (row.road == Road::nextStart) {
    const AppRun next = RunNextStart(world_, "resolve", transactionId_);
    EXPECT_EQ(next.app, ProcessEnd::Exited(0));
    EXPECT_EQ(next.helper, ProcessEnd::Exited(0));
    ASSERT_TRUE(world_.awaitQuiet());
  }
  // Every road ends at a later boot: it finishes what the road left (a helper that died before it
  // started its host left everything to it), and starts nothing a second time.
  EXPECT_EQ(world_.runTasks("boot"), ProcessEnd::Exited(0));
  ASSERT_TRUE(world_.awaitQuiet());
  if (row.road != Road::nextStart && ReachedBeforeTheTaskExists(row.checkpoint)) {
    const AppRun next = RunNextStart(world_, "resolve", transactionId_);
    EXPECT_EQ(next.app, ProcessEnd::Exited(0));
    EXPECT_EQ(next.helper, ProcessEnd::Exited(0));
    ASSERT_TRUE(world_.awaitQuiet());
  }

  const Tree target = ReadTree(world_.target());
  const std::optional<JsonValue> record = world_.record(transactionId_);
  if (ReachedBeforeTheRecordExists(row.checkpoint)) {
    EXPECT_TRUE(target == world_.oldTree())
        << "from the old tree:" << TreeDifference(target, world_.oldTree());
    EXPECT_FALSE(record.has_value()) << "a record of a transaction whose helper died before it had one";
  }
  if (target == world_.newTree()) {
    EXPECT_EQ(TextMember(record, "recordState"), "completed");
    EXPECT_EQ(TextMember(record, "verifiedOutcome"), "newTarget");
  } else if (target == world_.oldTree()) {
    if (record) {
      EXPECT_EQ(TextMember(record, "recordState"), "rolledBack");
      EXPECT_EQ(TextMember(record, "verifiedOutcome"), "oldTarget");
    }
  } else {
    ADD_FAILURE() << "neither tree; from the new one:" << TreeDifference(target, world_.newTree());
  }
  EXPECT_LE(world_.starts(), 1);
  EXPECT_EQ(world_.leftovers(transactionId_), std::vector<std::string>{}) << world_.eventLog();
}

INSTANTIATE_TEST_SUITE_P(Checkpoints, CrashSweep, ::testing::ValuesIn(SweepRows()),
                         [](const ::testing::TestParamInfo<SweepRow>& info) { return RowName(info.param); });

}  // namespace
}  // namespace hoistwarden::e2e
