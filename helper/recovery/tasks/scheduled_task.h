#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hoistwarden::recovery {

// What a scheduled task of the task store holds (its definition.json), with the Task Scheduler's values:
// logon types, run levels, trigger and action types and the instance policy keep their numbers.

inline constexpr std::int64_t kTaskTriggerBoot = 8;
inline constexpr std::int64_t kTaskTriggerLogon = 9;
inline constexpr std::int64_t kTaskActionExec = 0;
inline constexpr std::int64_t kTaskInstancesIgnoreNew = 2;

struct ScheduledTaskSettings {
  bool enabled = false;
  bool allowDemandStart = false;
  bool startWhenAvailable = false;
  bool disallowStartIfOnBatteries = false;
  bool stopIfGoingOnBatteries = false;
  std::int64_t multipleInstances = 0;
  std::string executionTimeLimit;

  friend bool operator==(const ScheduledTaskSettings&, const ScheduledTaskSettings&) = default;
};

struct ScheduledTaskTrigger {
  std::int64_t type = 0;
  bool enabled = false;
  std::string userId;
  std::string delay;
  std::string startBoundary;
  std::string endBoundary;

  friend bool operator==(const ScheduledTaskTrigger&, const ScheduledTaskTrigger&) = default;
};

struct ScheduledTaskAction {
  std::int64_t type = 0;
  std::string path;
  std::string arguments;
  std::string workingDirectory;

  friend bool operator==(const ScheduledTaskAction&, const ScheduledTaskAction&) = default;
};

struct ScheduledTaskDefinition {
  std::string author;
  std::string principalUserId;
  std::int64_t logonType = 0;
  std::int64_t runLevel = 0;
  ScheduledTaskSettings settings;
  std::vector<ScheduledTaskTrigger> triggers;
  std::vector<ScheduledTaskAction> actions;

  friend bool operator==(const ScheduledTaskDefinition&, const ScheduledTaskDefinition&) = default;
};

// The canonical JSON text of a definition:
//   {"actions":[{"arguments","path","type","workingDirectory"}],"author",
//    "principal":{"logonType","runLevel","userId"},
//    "settings":{"allowDemandStart","disallowStartIfOnBatteries","enabled","executionTimeLimit",
//                "multipleInstances","startWhenAvailable","stopIfGoingOnBatteries"},
//    "triggers":[{"delay","enabled","endBoundary","startBoundary","type","userId"}]}
std::string SerializeScheduledTask(const ScheduledTaskDefinition& definition);

// The definition of a canonical text with exactly those members; nullopt for anything else.
std::optional<ScheduledTaskDefinition> ParseScheduledTask(std::string_view text);

// The state of a task's last run (its state.json): requested and not yet taken by a supervisor, running,
// or ended. A running or ended run names its program's process; an ended one how it ended: its exit
// status (128 + the signal when a signal ended it), or why it never started.
enum class TaskRunStatus : std::uint8_t { queued, running, ended };

struct TaskRunState {
  TaskRunStatus status = TaskRunStatus::queued;
  std::int64_t processId = 0;
  std::int64_t startIdentity = 0;
  std::optional<std::int64_t> exitStatus;
  std::string failure;

  friend bool operator==(const TaskRunState&, const TaskRunState&) = default;
};

// {"exitStatus"?,"failure","pid","startIdentity","status":"queued"|"running"|"ended"}, canonical.
std::string SerializeTaskRunState(const TaskRunState& state);
std::optional<TaskRunState> ParseTaskRunState(std::string_view text);

}  // namespace hoistwarden::recovery
