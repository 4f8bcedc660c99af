#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/owned_handle.h"
#include "platform/task_store.h"
#include "platform/user_account.h"
#include "recovery/tasks/scheduled_task.h"

namespace hoistwarden::recovery {

// The task store with its definitions and run states read and written as values. Tasks are named by
// their task path ("\Name"). Each call returns 0 or the errno of the failed step; none raises.

// The Task Scheduler's states of a task as a poll sees them.
inline constexpr int kTaskStateQueued = 2;
inline constexpr int kTaskStateReady = 3;
inline constexpr int kTaskStateRunning = 4;

// Registers a new task, whole or not at all: its definition, `sddl` as the descriptor, the state of a
// task that never ran (ended, never started), and the directory owned and protected as `sddl` says.
// EINVAL when the descriptor has no POSIX form for a directory, EEXIST when the task exists.
[[nodiscard]] int RegisterScheduledTask(int store, std::string_view taskPath,
                                        const ScheduledTaskDefinition& definition, std::string_view sddl,
                                        const platform::UserAccounts& accounts);

// Opens a task: ENOENT when there is none.
[[nodiscard]] int OpenScheduledTask(int store, std::string_view taskPath, platform::OwnedHandle& task);

// Reads a task's definition back: ENODATA when it is not a canonical definition.
[[nodiscard]] int ReadScheduledTask(int task, ScheduledTaskDefinition& definition);

// Deletes a task in one step; a task that does not exist counts as deleted.
[[nodiscard]] int DeleteScheduledTask(int store, std::string_view taskPath);

// Reads and writes a task's run state: ENODATA when state.json holds no run state.
[[nodiscard]] int ReadTaskRunState(int task, TaskRunState& state);
[[nodiscard]] int WriteTaskRunState(int task, const TaskRunState& state);

// The task's state for a poll: running (4) while an instance holds instance.lock, else queued (2) while
// the last run request has not been taken by a supervisor, else ready (3). ENODATA when the state
// cannot be read.
[[nodiscard]] int QueryScheduledTaskState(int task, int& state);

}  // namespace hoistwarden::recovery
