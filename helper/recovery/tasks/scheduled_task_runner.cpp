/*
 * Runs the programs of stored tasks and leaves the outcome of each run in the task's run state. A
 * request first records the run as queued, then hands it to a supervisor process, which opens the
 * task again by its path, takes the instance lock, checks the definition, starts the program and
 * records it as running, then as ended. A single request detaches its supervisor, while a trigger
 * keeps its supervisors as children so that they can be awaited. A supervisor returns no result to
 * its requester, so the run state is where to look for how a run went.
 */
#include "recovery/tasks/scheduled_task_runner.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/access_check.h"
#include "platform/detached_program_start.h"
#include "platform/file_system_calls.h"
#include "platform/owner_controlled_program.h"
#include "platform/process_credentials.h"
#include "platform/process_start_identity.h"
#include "platform/sid.h"
#include "platform/task_store.h"
#include "platform/test_build_hooks.h"
#include "recovery/tasks/scheduled_task_store.h"

namespace hoistwarden::recovery {
namespace {

namespace failure = task_run_failure;

// Compared exactly and with case: a system-store task whose principal reads "system" or gives a
// SID is refused.
constexpr std::string_view kSystemPrincipal = "SYSTEM";
constexpr std::string_view kRestartedName = "VERNA_LIFT_RESTARTED";
constexpr std::array<std::string_view, 5> kSessionVariables = {
    "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "LANG"};

// The size test comes first so that the index after the name is valid. The '=' test keeps longer
// names apart: "LANG=C" has the name LANG, "LANGUAGE=de" does not, as a 'U' follows the prefix.
bool HasName(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

// Copies the entries, so the list can be moved from and filtered without touching environ. A null
// environ gives an empty list.
std::vector<std::string> RunnerEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

// The uid that must own both the task (RefusalOf) and its program (RunInstance).
std::uint32_t StoreOwner(TaskStoreScope scope) {
  return scope == TaskStoreScope::system ? 0 : platform::CurrentCredentials().uid;
}

// Whether `userId` names the running user: by SID text or by account name.
bool NamesRunningUser(const std::string& userId) {
  const std::uint32_t uid = platform::CurrentCredentials().uid;
  const std::optional<std::string> sid = platform::SidToText(platform::SidOfUser(uid));
  const std::optional<platform::LoginAccount> account = platform::LoginAccountOf(uid);
  // A lookup that yields nothing matches nothing, so a user without an account entry can still be
  // named by SID, and the other way round.
  return (sid && userId == *sid) || (account && userId == account->name);
}

bool IsPrincipalOfScope(TaskStoreScope scope, const std::string& userId) {
  return scope == TaskStoreScope::system ? userId == kSystemPrincipal : NamesRunningUser(userId);
}

// The program's environment: a SYSTEM task gets the runner's own (root's), a user's task a login's
// with the session variables of the runner (which runs in the user's session) and, in a test build,
// the runner's test root; neither is told it was restarted.
std::optional<std::vector<std::string>> ProgramEnvironment(TaskStoreScope scope) {
  std::vector<std::string> own = RunnerEnvironment();
  std::vector<std::string> environment;
  if (scope == TaskStoreScope::system) {
    environment = std::move(own);
  } else {
    const std::optional<platform::LoginAccount> account =
        platform::LoginAccountOf(platform::CurrentCredentials().uid);
    if (!account) {
      // Without an account there is no login environment to build; RunInstance records this as a
      // program that could not be started.
      return std::nullopt;
    }
    environment = platform::LoginEnvironmentOf(*account);
    for (const std::string_view name : kSessionVariables) {
      const auto found = std::find_if(own.begin(), own.end(),
                                      [name](const std::string& entry) { return HasName(entry, name); });
      // A variable the runner does not have is left out, not passed on empty.
      if (found != own.end()) {
        environment.push_back(*found);
      }
    }
    if (std::optional<std::string> testRoot = platform::TestRootEnvironmentEntry()) {
      environment.push_back(std::move(*testRoot));
    }
  }
  // Done after both branches, so it covers the copied root environment as well as the login's.
  std::erase_if(environment, [](const std::string& entry) { return HasName(entry, kRestartedName); });
  return environment;
}

// The action's arguments, split at spaces.
std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t position = 0;
  // Runs of spaces make no empty arguments: "  a  b " gives "a" and "b". Quotes have no meaning
  // here, so "x y" written in double quotes becomes two arguments, each keeping its quote
  // character.
  while ((position = text.find_first_not_of(' ', position)) != std::string_view::npos) {
    // The last word has no space after it: find gives npos, min turns that into the text's size,
    // and the next search from there ends the loop.
    const std::size_t end = std::min(text.find(' ', position), text.size());
    arguments.emplace_back(text.substr(position, end - position));
    position = end;
  }
  return arguments;
}

// The reason the task may not run, or nothing.
std::optional<std::string_view> RefusalOf(TaskStoreScope scope, int task,
                                          const ScheduledTaskDefinition& definition) {
  platform::TaskSecurity security;
  // The read must succeed before the fields count, hence its place at the front. The mask 077
  // covers all group and other bits: 0700 passes, 0750 leaves 050 and is refused. An access ACL
  // refuses the task whatever it grants.
  if (platform::ReadTaskSecurity(task, security) != 0 || security.real.uid != StoreOwner(scope) ||
      (security.real.mode & 077) != 0 || security.real.accessAcl) {
    return failure::kSecurityChanged;
  }
  // The count is tested before front(), which needs a non-empty vector. RunInstance relies on this
  // check when it takes the first action.
  if (!definition.settings.enabled || definition.actions.size() != 1 ||
      definition.actions.front().type != kTaskActionExec) {
    return failure::kNotRunnable;
  }
  if (!IsPrincipalOfScope(scope, definition.principalUserId)) {
    return failure::kPrincipalRefused;
  }
  return std::nullopt;
}

// All other fields keep their defaults, so writing a state made here also wipes the process, exit
// status and failure of the run before.
TaskRunState StateOf(TaskRunStatus status) {
  TaskRunState state;
  state.status = status;
  return state;
}

// Ended with a reason, process 0 and no exit status is how a reader tells a run that never started
// from one that did.
void RecordRefusal(int task, std::string_view reason) {
  TaskRunState state = StateOf(TaskRunStatus::ended);
  state.failure = reason;
  [[maybe_unused]] const int written = WriteTaskRunState(task, state);
}

// Runs the action once; the lock is held by the caller.
void RunInstance(TaskStoreScope scope, int task) {
  // Each step that fails before the program starts records its reason and returns, so the run does
  // not stay queued after a supervisor has dealt with it.
  ScheduledTaskDefinition definition;
  if (ReadScheduledTask(task, definition) != 0) {
    RecordRefusal(task, failure::kDefinitionUnreadable);
    return;
  }
  if (const std::optional<std::string_view> refusal = RefusalOf(scope, task, definition)) {
    RecordRefusal(task, *refusal);
    return;
  }
  const ScheduledTaskAction& action = definition.actions.front();
  platform::OwnedHandle program;
  // The descriptor opened by this check is the one handed to StartChildProgram below; the path
  // goes along with it. Opening the path anew for the start could reach a different file from the
  // one checked.
  if (platform::OpenOwnerControlledProgram(action.path, StoreOwner(scope), program) != 0) {
    RecordRefusal(task, failure::kProgramUnprotected);
    return;
  }
  std::optional<std::vector<std::string>> environment = ProgramEnvironment(scope);
  if (!environment) {
    RecordRefusal(task, failure::kProgramNotStarted);
    return;
  }
  // SYSTEM is uid 0; a user's task runs as the runner's own user, who is that user.
  std::optional<platform::CredentialSnapshot> credentials;
  if (scope == TaskStoreScope::system) {
    credentials = platform::CredentialSnapshot{.uid = 0, .gid = 0, .groups = {}};
  }
  pid_t child = 0;
  if (platform::StartChildProgram({program.get(), action.path, std::move(*environment), credentials,
                                   SplitArguments(action.arguments)},
                                  child) != 0) {
    RecordRefusal(task, failure::kProgramNotStarted);
    return;
  }
  // The child has started, so the descriptor is not kept open for the whole wait, which lasts as
  // long as the program.
  program.reset();
  TaskRunState state = StateOf(TaskRunStatus::running);
  state.processId = child;
  // The program already runs, so a start identity that cannot be read does not end the run; 0 is
  // recorded in its place.
  if (platform::ReadProcessStartIdentity(child, state.startIdentity) != 0) {
    state.startIdentity = 0;
  }
  // Written before the wait, so that the state names the process while it runs.
  [[maybe_unused]] const int running = WriteTaskRunState(task, state);
  int exitStatus = 0;
  if (platform::WaitForChildProgram(child, exitStatus) == 0) {
    // If the wait fails, the exit status stays empty: the run is then recorded as ended with a
    // process but without a status.
    state.exitStatus = exitStatus;
  }
  // The same state object is reused, so the ended record still carries the process id and start
  // identity.
  state.status = TaskRunStatus::ended;
  [[maybe_unused]] const int ended = WriteTaskRunState(task, state);
}

// Opens the task and marks a run of it as requested.
int QueueRun(int store, std::string_view taskPath) {
  platform::OwnedHandle task;
  if (const int error = OpenScheduledTask(store, taskPath, task)) {
    return error;
  }
  return QueueScheduledTaskRun(task.get());
}

// The user is looked at for logon triggers alone: a boot trigger (8) matches whatever its userId
// holds, a logon trigger (9) only with an empty userId or one that names the running user.
bool HasEnabledTrigger(const ScheduledTaskDefinition& definition, std::int64_t triggerType) {
  return std::any_of(definition.triggers.begin(), definition.triggers.end(),
                     [triggerType](const ScheduledTaskTrigger& trigger) {
                       return trigger.enabled && trigger.type == triggerType &&
                              (triggerType != kTaskTriggerLogon || trigger.userId.empty() ||
                               NamesRunningUser(trigger.userId));
                     });
}

}  // namespace

int OpenScheduledTaskStore(TaskStoreScope scope, bool create, platform::OwnedHandle& store) {
  return scope == TaskStoreScope::system
             ? platform::OpenSystemTaskStore(create, store)
             : platform::OpenUserTaskStore(create, store, platform::SystemUserAccounts());
}

TaskStoreScope ScopeOfRunningUser() {
  return platform::IsProcessElevated() ? TaskStoreScope::system : TaskStoreScope::user;
}

int QueueScheduledTaskRun(int task) {
  return WriteTaskRunState(task, StateOf(TaskRunStatus::queued));
}

int RequestScheduledTaskRun(TaskStoreScope scope, int store, std::string_view taskPath) {
  // Queued is written before the supervisor exists. The other way round, it could overwrite the
  // running or ended state the supervisor had already recorded.
  if (const int error = QueueRun(store, taskPath)) {
    return error;
  }
  const std::string path(taskPath);
  return platform::RunDetached([scope, store, &path] { SuperviseScheduledTaskRun(scope, store, path); },
                               store);
}

void SuperviseScheduledTaskRun(TaskStoreScope scope, int store, std::string_view taskPath) {
  platform::OwnedHandle task;
  platform::OwnedHandle lock;
  if (OpenScheduledTask(store, taskPath, task) != 0 ||
      platform::OpenTaskInstanceLock(task.get(), lock) != 0) {
    return;
  }
  // Held: another instance runs, and the new one is ignored.
  if (const int error = platform::LockExclusiveNoWait(lock.get()); error != 0) {
    if (error != EWOULDBLOCK) {
      RecordRefusal(task.get(), failure::kProgramNotStarted);
    }
    return;
  }
  // The lock handle lives until this function returns, so RunInstance has written the ended state
  // before the lock is let go. QueryScheduledTaskState depends on that order.
  RunInstance(scope, task.get());
}

TriggeredTaskRuns StartTriggeredScheduledTasks(TaskStoreScope scope, int store, std::int64_t triggerType) {
  TriggeredTaskRuns runs;
  if (const int error = platform::RemoveAbandonedTaskChanges(store, runs.removedLeftovers)) {
    // Not fatal: the failure is noted with an empty path and the tasks are still started.
    runs.failed.push_back({"", std::string(triggered_task_failure::kLeftoverKept), error});
  }
  std::vector<std::string> names;
  if (const int error = platform::ListTaskNames(store, names)) {
    runs.failed.push_back({"", std::string(triggered_task_failure::kStoreUnlisted), error});
    return runs;
  }
  // Makes the order of starts independent of the order of the listing. The supervisors still run
  // side by side, so no task waits for an earlier one to end.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // The store lists bare names, while the calls below take task paths: "Backup" becomes
    // "\Backup".
    const std::string taskPath = "\\" + name;
    platform::OwnedHandle task;
    ScheduledTaskDefinition definition;
    int error = OpenScheduledTask(store, taskPath, task);
    if (error == 0) {
      error = ReadScheduledTask(task.get(), definition);
    }
    if (error != 0) {
      runs.failed.push_back({taskPath, std::string(task_run_failure::kDefinitionUnreadable), error});
      continue;
    }
    // Decided before queueing, so a task this trigger does not concern keeps the state of its last
    // run. The supervisor reads the definition again and makes the full checks itself.
    if (!definition.settings.enabled || !HasEnabledTrigger(definition, triggerType)) {
      continue;
    }
    pid_t supervisor = 0;
    error = QueueRun(store, taskPath);
    if (error == 0) {
      error = platform::RunInChild(
          [scope, store, &taskPath] { SuperviseScheduledTaskRun(scope, store, taskPath); }, store,
          supervisor);
    }
    if (error != 0) {
      runs.failed.push_back({taskPath, std::string(triggered_task_failure::kRunNotRequested), error});
      continue;
    }
    // The process id is kept because the supervisor is a child that AwaitTriggeredTaskRuns has to
    // wait for.
    runs.started.push_back({taskPath, supervisor});
  }
  return runs;
}

// Waits for one supervisor after another, which in total takes as long as the slowest. A
// supervisor's own exit status is ignored. A failed wait does not stop the loop, and that run then
// stands in both started and failed.
void AwaitTriggeredTaskRuns(TriggeredTaskRuns& runs) {
  for (const StartedTaskRun& run : runs.started) {
    int exitStatus = 0;
    if (const int error = platform::WaitForChildProgram(run.supervisor, exitStatus)) {
      runs.failed.push_back({run.taskPath, std::string(triggered_task_failure::kRunNotAwaited), error});
    }
  }
}

}  // namespace hoistwarden::recovery
