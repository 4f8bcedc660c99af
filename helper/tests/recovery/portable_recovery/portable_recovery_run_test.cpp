/*
 * Checks the control flow around a recovery run with plain callables and a controller that only
 * records calls. An autonomous run validates the task definition, resolves the transaction and
 * then removes the scheduled task if the resolution leaves nothing for a later run. A preparation
 * runs three steps in order and returns the text of the last one. The tests look at which calls
 * happened as well as at the error text, because a refusal must come before any side effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_message.h"
#include "recovery/persistent_records/portable_record_samples.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "recovery/portable_recovery/portable_recovery_run.h"
#include "transactions/journal_record_samples.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;

// Stands in for the scheduler. The list of calls shows what was requested and in which order.
class RecordingController final : public PortableWindowsRecoveryHostController {
 public:
  void start(const PortableRecoveryTaskDefinition&, std::uint32_t) override { calls.push_back("start"); }
  void remove(const PortableRecoveryTaskDefinition& definition) override {
    // Recorded before the possible throw, so a removal that fails still counts as attempted.
    calls.push_back("remove " + definition.taskPath);
    if (failRemoval) {
      throw WindowsPortableRecoveryHostError("Task Scheduler portable recovery removal failed");
    }
  }
  std::vector<std::string> calls;
  bool failRemoval = false;
};

// A complete, valid definition is needed even with a recording controller, since the run refuses
// an altered one before it resolves anything.
PortableRecoveryTaskDefinition SampleDefinition() {
  return BuildPortableRecoveryTaskDefinition(
      BuildPortableRecoveryEndpoint("/home/someone/.local/share", testing::PortablePolicy(),
                                    testing::kPortableHelperDigest, std::string(64, 'c'), "S-1-22-1-4242"),
      testing::kTransactionId, testing::kReadyNonce);
}

TEST(PortableRecoveryRun, RemovesTheTaskOnlyWhenNoLaterRunCanDoMore) {
  struct Row {
    PortableWindowsRecoveryResolution resolution;
    bool removed;
  };
  // The result code and the verified outcome must agree. "completed" with newTarget removes the
  // task, but "completed" with oldTarget contradicts itself and keeps it. A relaunch failure
  // removes it with either target, as the files are settled, and keeps it with "none". For
  // manualActionRequired the recorded flag alone decides.
  const std::vector<Row> rows = {
      {{"completed", "newTarget", false}, true},
      {{"rolledBack", "oldTarget", false}, true},
      {{"relaunchFailure", "newTarget", false}, true},
      {{"relaunchFailure", "oldTarget", false}, true},
      {{"completed", "oldTarget", false}, false},
      {{"relaunchFailure", "none", false}, false},
      {{"recoveryRequired", "none", false}, false},
      {{"helperUnavailable", "none", false}, false},
      {{"manualActionRequired", "none", false}, false},
      // A record durably terminal in manualActionRequired: the logon trigger would only run it again.
      {{"manualActionRequired", "none", true}, true},
  };
  const PortableRecoveryTaskDefinition definition = SampleDefinition();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.resolution.resultCode + " " + row.resolution.verifiedOutcome +
                 (row.resolution.manualActionRecorded ? " recorded" : ""));
    // A new controller for each row, so its list holds only the calls of that row.
    RecordingController controller;
    const PortableWindowsRecoveryResolution resolution =
        RunPortableAutonomousRecovery(controller, definition, [&] { return row.resolution; });
    // The caller gets the resolution's code back whether or not the task was removed.
    EXPECT_EQ(resolution.resultCode, row.resolution.resultCode);
    EXPECT_EQ(controller.calls, row.removed ? std::vector<std::string>{"remove " + definition.taskPath}
                                            : std::vector<std::string>{});
  }
}

TEST(PortableRecoveryRun, RemovesNothingWhenItCannotResolve) {
  const PortableRecoveryTaskDefinition definition = SampleDefinition();
  // Shared by the three refusals that follow, so the one check for an empty list covers them all.
  RecordingController controller;
  EXPECT_EQ(ErrorMessage<std::runtime_error>([&] {
              RunPortableAutonomousRecovery(
                  controller, definition, []() -> PortableWindowsRecoveryResolution {
                    throw std::runtime_error("persistent transaction executor wait failed");
                  });
            }),
            "persistent transaction executor wait failed");
  // An empty resolve callable is reported as a host error instead of surfacing as
  // std::bad_function_call.
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>(
                [&] { RunPortableAutonomousRecovery(controller, definition, PortableRecoveryResolve()); }),
            "portable autonomous recovery dependency is unavailable");
  PortableRecoveryTaskDefinition changed = definition;
  changed.arguments += "x";
  // Stays false only if the definition is checked before the resolve step runs. Checking it
  // afterwards would let a recovery proceed under a task it does not belong to.
  bool resolved = false;
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>([&] {
              RunPortableAutonomousRecovery(controller, changed, [&] {
                resolved = true;
                return PortableWindowsRecoveryResolution{"completed", "newTarget", false};
              });
            }),
            "portable recovery task definition is invalid");
  EXPECT_FALSE(resolved);
  EXPECT_TRUE(controller.calls.empty());
  SCOPED_TRACE("a failing removal after a verified outcome propagates");
  // The transaction is already resolved here, yet the error is not swallowed: the caller has to
  // learn that the task may still be registered.
  controller.failRemoval = true;
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>([&] {
              RunPortableAutonomousRecovery(controller, definition, [] {
                return PortableWindowsRecoveryResolution{"completed", "newTarget", false};
              });
            }),
            "Task Scheduler portable recovery removal failed");
}

TEST(PortableRecoveryRun, PreparesInOrderAndStopsAtTheFirstFailure) {
  std::vector<std::string> calls;
  const auto first = [&] { calls.push_back("record"); };
  const auto second = [&] { calls.push_back("start host"); };
  const auto third = [&] {
    calls.push_back("prepare");
    return std::string("journal");
  };
  EXPECT_EQ(RunPortableRecoveryPreparation(first, second, third), "journal");
  EXPECT_EQ(calls, (std::vector<std::string>{"record", "start host", "prepare"}));
  calls.clear();
  // The first two steps are usable, but the missing third is noticed before either runs. Otherwise
  // a record and a started host would be left behind with no preparation to follow.
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>(
                [&] { RunPortableRecoveryPreparation(first, second, std::function<std::string()>()); }),
            "portable recovery prepare dependency is unavailable");
  EXPECT_TRUE(calls.empty()) << "none is called";
  EXPECT_EQ(ErrorMessage<std::runtime_error>([&] {
              RunPortableRecoveryPreparation(
                  first, [] { throw std::runtime_error("host failed"); }, third);
            }),
            "host failed");
  // The second step throws, so the third is not reached, and what the first step did is not undone
  // here.
  EXPECT_EQ(calls, std::vector<std::string>{"record"});
}

}  // namespace
}  // namespace hoistwarden::recovery
