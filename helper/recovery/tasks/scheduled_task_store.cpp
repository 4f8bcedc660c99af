/*
 * Translates between the task store's files and the definition and run state values the runner
 * works with. Calls that take a task path first turn it into a directory name; the others work on
 * a descriptor from OpenScheduledTask. Content that is too large or does not parse becomes
 * ENODATA, while other errors pass through. The poll state is not stored but worked out from the
 * run state and the instance lock together.
 */
#include "recovery/tasks/scheduled_task_store.h"

#include <cerrno>
#include <optional>

#include "platform/posix_security.h"
#include "platform/sddl.h"

namespace hoistwarden::recovery {
namespace {

// Upper bounds for reading. A file beyond its limit comes back as EFBIG, which the readers turn
// into ENODATA, the same answer as for text that does not parse.
constexpr std::size_t kDefinitionLimit = 1048576;
constexpr std::size_t kStateLimit = 65536;

int TaskName(std::string_view taskPath, std::string& name) {
  return platform::TaskDirectoryName(taskPath, name);
}

}  // namespace

int RegisterScheduledTask(int store, std::string_view taskPath, const ScheduledTaskDefinition& definition,
                          std::string_view sddl, const platform::UserAccounts& accounts) {
  // The path, the descriptor and its POSIX form are all settled before the store is touched, so a
  // refusal here leaves nothing to undo.
  std::string name;
  if (const int error = TaskName(taskPath, name)) {
    return error;
  }
  const std::optional<platform::SecurityDescriptor> descriptor = platform::ParseSddl(sddl);
  if (!descriptor) {
    return EINVAL;
  }
  const std::optional<platform::PosixSecurity> security =
      platform::PosixSecurityFromDescriptor(*descriptor, true, false, accounts);
  if (!security) {
    return EINVAL;
  }
  TaskRunState neverRun;
  // The default status is queued; without this line a task just registered would poll as waiting
  // for a supervisor.
  neverRun.status = TaskRunStatus::ended;
  return platform::CreateTaskDirectory(
      store, name, {SerializeScheduledTask(definition), std::string(sddl), SerializeTaskRunState(neverRun)},
      *security);
}

int OpenScheduledTask(int store, std::string_view taskPath, platform::OwnedHandle& task) {
  std::string name;
  if (const int error = TaskName(taskPath, name)) {
    return error;
  }
  return platform::OpenTaskDirectory(store, name, task);
}

int ReadScheduledTask(int task, ScheduledTaskDefinition& definition) {
  std::string text;
  const int error = platform::ReadTaskFile(task, platform::kTaskDefinitionFile, kDefinitionLimit, text);
  if (error != 0) {
    return error == EFBIG ? ENODATA : error;
  }
  std::optional<ScheduledTaskDefinition> parsed = ParseScheduledTask(text);
  if (!parsed) {
    return ENODATA;
  }
  // Assigned only after a full parse, so on an error the caller's definition is unchanged.
  definition = std::move(*parsed);
  return 0;
}

int DeleteScheduledTask(int store, std::string_view taskPath) {
  std::string name;
  if (const int error = TaskName(taskPath, name)) {
    return error;
  }
  const int error = platform::DeleteTaskDirectory(store, name);
  return error == ENOENT ? 0 : error;
}

int ReadTaskRunState(int task, TaskRunState& state) {
  std::string text;
  const int error = platform::ReadTaskFile(task, platform::kTaskStateFile, kStateLimit, text);
  if (error != 0) {
    return error == EFBIG ? ENODATA : error;
  }
  std::optional<TaskRunState> parsed = ParseTaskRunState(text);
  if (!parsed) {
    return ENODATA;
  }
  state = std::move(*parsed);
  return 0;
}

int WriteTaskRunState(int task, const TaskRunState& state) {
  return platform::ReplaceTaskFile(task, platform::kTaskStateFile, SerializeTaskRunState(state));
}

int QueryScheduledTaskState(int task, int& state) {
  // The run state is read before the lock is tested: a supervisor takes the lock before it records its
  // run and records the end before it lets go, so "running" with the lock free is a supervisor that is
  // gone, and nothing read here can pass a live instance for an ended one.
  TaskRunState run;
  if (const int error = ReadTaskRunState(task, run)) {
    return error;
  }
  platform::OwnedHandle lock;
  if (const int error = platform::OpenTaskInstanceLock(task, lock)) {
    return error;
  }
  bool held = false;
  if (const int error = platform::IsTaskInstanceLockHeld(lock.get(), held)) {
    return error;
  }
  if (held) {
    // The lock outweighs the record: a request made while an instance runs writes queued, yet the
    // poll still answers running.
    state = kTaskStateRunning;
  } else {
    // With the lock free, a recorded running gives ready just as ended does, so a supervisor that
    // died does not leave the task running for good.
    state = run.status == TaskRunStatus::queued ? kTaskStateQueued : kTaskStateReady;
  }
  return 0;
}

}  // namespace hoistwarden::recovery
