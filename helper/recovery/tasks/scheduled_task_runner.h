#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owned_handle.h"
#include "recovery/tasks/scheduled_task.h"

namespace hoistwarden::recovery {

// Runs tasks of the task store, as `verna-lift-tasks` does. SYSTEM tasks run from the SYSTEM store, only
// for root, as uid 0; a user's tasks from the user's own store, as that user.

enum class TaskStoreScope : std::uint8_t { system, user };

// The store of the running user: SYSTEM for root, else the user's. 0 or the errno.
[[nodiscard]] int OpenScheduledTaskStore(TaskStoreScope scope, bool create, platform::OwnedHandle& store);
TaskStoreScope ScopeOfRunningUser();

// What a supervisor records when it refuses to start a task's program.
namespace task_run_failure {
inline constexpr std::string_view kDefinitionUnreadable = "task definition is unreadable";
inline constexpr std::string_view kSecurityChanged = "task security is not the store owner's alone";
inline constexpr std::string_view kNotRunnable = "task is disabled or has no single exec action";
inline constexpr std::string_view kPrincipalRefused = "task principal is not the store's principal";
inline constexpr std::string_view kProgramUnprotected =
    "task program can be changed by someone other than its principal";
inline constexpr std::string_view kProgramNotStarted = "task program could not be started";
}  // namespace task_run_failure

// Marks a run of the task as requested (queued) in its state.
[[nodiscard]] int QueueScheduledTaskRun(int task);

// Requests a run: queues it, then starts a detached supervisor (double fork, setsid, no descriptor of the
// caller but the store) that runs one instance (SuperviseScheduledTaskRun). Only for a single-threaded
// caller. 0 once the supervisor runs.
[[nodiscard]] int RequestScheduledTaskRun(TaskStoreScope scope, int store, std::string_view taskPath);

// One instance of a task: takes instance.lock without waiting (held: another instance runs, and nothing
// starts), reads the definition and checks it, opens the action's program as the principal's own
// (root's alone for SYSTEM) and starts it from that descriptor as the principal, records its process
// and start identity (running), waits for it and records its exit status (ended), then lets the lock
// go. A refusal is recorded as ended with the reason and nothing started.
void SuperviseScheduledTaskRun(TaskStoreScope scope, int store, std::string_view taskPath);

// Why a triggered task could not be started or awaited, beside task_run_failure::kDefinitionUnreadable.
namespace triggered_task_failure {
inline constexpr std::string_view kStoreUnlisted = "the task store cannot be listed";
inline constexpr std::string_view kLeftoverKept = "what an interrupted task change left cannot be removed";
inline constexpr std::string_view kRunNotRequested = "the task run cannot be requested";
inline constexpr std::string_view kRunNotAwaited = "the end of the task run cannot be awaited";
}  // namespace triggered_task_failure

// A task a trigger should have started and did not: its path (empty when the store itself failed), what
// failed and the errno.
struct FailedTaskRun {
  std::string taskPath;
  std::string what;
  int error = 0;
};

// A run a trigger started: the task's path and the supervisor running it, a child of this process.
struct StartedTaskRun {
  std::string taskPath;
  pid_t supervisor = 0;
};

struct TriggeredTaskRuns {
  // The directories that creations and deletions of tasks killed on their way had left, now removed.
  std::vector<std::string> removedLeftovers;
  std::vector<StartedTaskRun> started;
  std::vector<FailedTaskRun> failed;
};

// Removes what interrupted creations and deletions of tasks left in the store, then starts a run of every
// enabled task of the store with an enabled trigger of `triggerType` (for logon triggers: naming the
// running user or nobody), each in a supervisor that is a child of this process, so that the caller can
// last as long as the runs it started (AwaitTriggeredTaskRuns): a service manager ends whatever a
// unit's command leaves running when it exits. A task whose definition cannot be read or whose run
// cannot be requested is reported in `failed`, and the others are still started. Only for a
// single-threaded caller.
TriggeredTaskRuns StartTriggeredScheduledTasks(TaskStoreScope scope, int store, std::int64_t triggerType);

// Waits until the supervisor of every started run has ended: it ends with the task's program, or at
// once when another instance of the task runs. A supervisor stops no program at a time limit (the
// recovery tasks have none: "PT0S"), so the wait has none either. A supervisor that cannot be awaited
// is reported in `failed`.
void AwaitTriggeredTaskRuns(TriggeredTaskRuns& runs);

}  // namespace hoistwarden::recovery
