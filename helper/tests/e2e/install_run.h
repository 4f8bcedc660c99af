#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/test_build_hooks.h"
#include "scenario_processes.h"
#include "scenario_world.h"

namespace hoistwarden::e2e {

// The crash checkpoint a test build of the helper stops at with SIGKILL.
inline constexpr const char* kCrashVariable = "HOISTWARDEN_TEST_CRASH_AT";

// The names of every crash checkpoint of the test build, in the order of their values: each value of
// the checkpoints' type that TestCrashCheckpointName names, so that a checkpoint added to the table
// joins every test that walks them all.
inline std::vector<std::string> TestCrashCheckpointNames() {
  using Value = std::underlying_type_t<platform::TestCrashCheckpoint>;
  std::vector<std::string> names;
  for (unsigned value = 0; value <= std::numeric_limits<Value>::max(); ++value) {
    const std::string_view name =
        platform::TestCrashCheckpointName(static_cast<platform::TestCrashCheckpoint>(value));
    if (!name.empty()) {
      names.emplace_back(name);
    }
  }
  return names;
}

// What the application and the helper it asked for did.
struct AppRun {
  // The application's lines of output ("nonce ..." of a protected run left out) and how it ended.
  std::vector<std::string> lines;
  std::optional<ProcessEnd> app;
  // How the protected helper that the harness started for it ended; nothing for a portable run.
  std::optional<ProcessEnd> helper;
};

// Variables of a test build's helper: the crash, failure and stop points it takes.
using HelperEnvironment = std::vector<std::pair<std::string, std::string>>;

// Runs the installed application with `arguments` until it and the helper it asked for ended. A
// protected run's helper is started by the harness as root on the nonce the application prints; a
// portable one by the application itself. The helper runs with `helperEnvironment` added.
// `whileHeld` runs once the application handed the install over and before it exits.
inline AppRun RunAppWith(ScenarioWorld& world, const std::vector<std::string>& arguments,
                         const HelperEnvironment& helperEnvironment, const std::function<void()>& whileHeld) {
  const bool portable = world.kind() == ScenarioWorld::Kind::portable;
  AppRun run;
  Program app(world.reaper(), world.appStart(arguments, portable ? helperEnvironment : HelperEnvironment{}));
  std::optional<Program> helper;
  const Clock::time_point deadline = Clock::now() + kScenarioDeadline;
  while (std::optional<std::string> line = app.readLine(deadline)) {
    if (!portable && line->rfind("nonce ", 0) == 0) {
      helper.emplace(world.reaper(), world.protectedHelperStart(line->substr(6), helperEnvironment));
      continue;
    }
    run.lines.push_back(*line);
    if (*line == "handedOver") {
      if (whileHeld) {
        whileHeld();
      }
      app.closeInput();
    }
  }
  run.app = app.awaitEnd();
  if (helper) {
    run.helper = helper->awaitEnd();
  }
  return run;
}

// RunAppWith, the helper dying at the checkpoint `crashAt` names ("" for none).
inline AppRun RunApp(ScenarioWorld& world, const std::vector<std::string>& arguments,
                     const std::string& crashAt = "", const std::function<void()>& whileHeld = {}) {
  HelperEnvironment crash;
  if (!crashAt.empty()) {
    crash.emplace_back(kCrashVariable, crashAt);
  }
  return RunAppWith(world, arguments, crash, whileHeld);
}

// The application's install of `stage` as transaction `transactionId`.
inline AppRun RunInstall(ScenarioWorld& world, const std::string& transactionId, const BuiltStage& stage,
                         const std::string& crashAt = "", const std::function<void()>& whileHeld = {}) {
  const std::string config = world.writeAppConfig(stage.handOff(transactionId, kPackageId));
  return RunApp(world, {"install", config}, crashAt, whileHeld);
}

// The application's install of `stage` as transaction `transactionId`, its helper run with
// `helperEnvironment` added.
inline AppRun RunInstallWith(ScenarioWorld& world, const std::string& transactionId, const BuiltStage& stage,
                             const HelperEnvironment& helperEnvironment) {
  const std::string config = world.writeAppConfig(stage.handOff(transactionId, kPackageId));
  return RunAppWith(world, {"install", config}, helperEnvironment, {});
}

// The application's next start asking about `transactionId` with "query" or "resolve".
inline AppRun RunNextStart(ScenarioWorld& world, const std::string& operation,
                           const std::string& transactionId) {
  const std::string config = world.writeAppConfig(JsonValue());
  return RunApp(world, {operation, config, transactionId});
}

// A member of a stored record or claim as text ("" when absent or not text).
inline std::string TextMember(const std::optional<JsonValue>& object, const char* key) {
  if (!object) {
    return "";
  }
  const JsonValue* member = FindJsonMember(*object, key);
  return member != nullptr && member->kind() == JsonValueKind::kString ? AsJsonString(*member) : "";
}

// How a row says the transaction ended.
struct TransactionEnd {
  const char* recordState;
  // "newTarget": the target is the new payload byte for byte; "oldTarget": the old installation.
  const char* verifiedOutcome;
  const char* relaunchState;
  int starts;
  // The claim's state; "" where nothing claimed a relaunch.
  const char* claimState = "consumed";
  // The tree the target holds where the helper left it as found ("newTarget" or "oldTarget"); by
  // default the verified outcome's.
  const char* foundTree = nullptr;
};

// Checks the target, the stored record, the consumed claim, the relaunch count, the events and that
// nothing of the transaction is left.
inline void ExpectTransactionEnd(const ScenarioWorld& world, const std::string& transactionId,
                                 const TransactionEnd& end, const std::vector<std::uint32_t>& events) {
  const Tree target = ReadTree(world.target());
  const std::string tree = end.foundTree != nullptr ? end.foundTree : end.verifiedOutcome;
  const Tree expected = tree == "newTarget" ? world.newTree() : world.oldTree();
  EXPECT_TRUE(target == expected) << "differs:" << TreeDifference(target, expected);
  const std::optional<JsonValue> record = world.record(transactionId);
  ASSERT_TRUE(record);
  EXPECT_EQ(TextMember(record, "recordState"), end.recordState);
  EXPECT_EQ(TextMember(record, "verifiedOutcome"), end.verifiedOutcome);
  EXPECT_EQ(TextMember(record, "relaunchState"), end.relaunchState);
  EXPECT_EQ(TextMember(world.claim(transactionId), "state"), end.claimState);
  EXPECT_EQ(world.starts(), end.starts);
  EXPECT_EQ(world.events(), events) << world.eventLog();
  // A transaction left to a person keeps what it had for that person; any other leaves nothing.
  if (std::string_view(end.recordState) != "manualActionRequired") {
    EXPECT_EQ(world.leftovers(transactionId), std::vector<std::string>{});
  }
}

}  // namespace hoistwarden::e2e
