// verna-lift-tasks: starts the tasks of the task store.
//
//   verna-lift-tasks boot          (as root, at boot) every SYSTEM task with a boot trigger
//   verna-lift-tasks logon         (as a user, at logon) that user's tasks with a logon trigger
//   verna-lift-tasks run <task>    the task whose path is <task> ("\Name"): root's SYSTEM task, a user's own
//
// Each task starts as one supervisor that runs its program and records the run in the task's state; a
// task whose instance still runs is not started again. `run` leaves its supervisor detached; `boot` and
// `logon` wait until every supervisor they started has ended, so that a service manager, which ends
// whatever a unit's or an autostart entry's command leaves running when that command exits, lets the
// runs finish. They wait through a termination request (SIGTERM) too, as do their supervisors: a
// service manager that stops them sends one, and a recovery cut short would leave its install
// unfinished; the task's programs themselves still end by it. Before starting anything, they remove
// what registrations and deletions of tasks killed on their way left in the store, with a line for
// each; `boot` first removes what registry writes of transactions killed on their way left, `logon` what
// builds of transaction folders killed on their way left in the user's per-user store, with a line for
// each. Exit code 0 when every run was requested (and, for `boot` and `logon`, has ended), 1 with a
// message on standard error naming each task that could not be started (the others are still started)
// or, when every run was, each leftover that could not be removed (the others are still removed), 2
// with the usage for other arguments.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/known_folder.h"
#include "platform/owned_handle.h"
#include "platform/system_roots.h"
#include "platform/termination_request.h"
#include "recovery/persistent_records/persistent_index_leftovers.h"
#include "recovery/persistent_records/portable_store_leftovers.h"
#include "recovery/tasks/scheduled_task.h"
#include "recovery/tasks/scheduled_task_runner.h"

namespace {

using hoistwarden::recovery::TaskStoreScope;

constexpr std::string_view kUsage =
    "usage: verna-lift-tasks boot\n"
    "       verna-lift-tasks logon\n"
    "       verna-lift-tasks run <task>\n";

int Fail(std::string_view what, int error) {
  std::cerr << "verna-lift-tasks: " << what << ": " << std::strerror(error) << "\n";
  return 1;
}

int RunTriggered(TaskStoreScope scope, std::int64_t triggerType) {
  if (const int error = hoistwarden::platform::DisregardTerminationRequests()) {
    return Fail("termination requests cannot be disregarded", error);
  }
  hoistwarden::platform::OwnedHandle store;
  const int error = hoistwarden::recovery::OpenScheduledTaskStore(scope, false, store);
  if (error == ENOENT) {
    return 0;
  }
  if (error != 0) {
    return Fail("the task store cannot be opened", error);
  }
  hoistwarden::recovery::TriggeredTaskRuns runs =
      hoistwarden::recovery::StartTriggeredScheduledTasks(scope, store.get(), triggerType);
  for (const std::string& leftover : runs.removedLeftovers) {
    std::cout << "removed " << leftover << ", left by an interrupted task registration or deletion\n";
  }
  for (const hoistwarden::recovery::StartedTaskRun& run : runs.started) {
    std::cout << "started " << run.taskPath << "\n";
  }
  std::cout.flush();
  hoistwarden::recovery::AwaitTriggeredTaskRuns(runs);
  for (const hoistwarden::recovery::FailedTaskRun& failed : runs.failed) {
    Fail(failed.taskPath.empty() ? failed.what : failed.taskPath + ": " + failed.what, failed.error);
  }
  return runs.failed.empty() ? 0 : 1;
}

// Before any recovery task runs: no writer of an earlier boot still runs.
int RemoveRegistryLeftovers() {
  hoistwarden::platform::SystemRoots roots;
  try {
    roots = hoistwarden::platform::CurrentSystemRoots();
  } catch (const std::runtime_error& failure) {
    std::cerr << "verna-lift-tasks: " << failure.what() << "\n";
    return 1;
  }
  const hoistwarden::recovery::PersistentIndexLeftovers leftovers =
      hoistwarden::recovery::RemovePersistentIndexLeftovers(roots);
  for (const std::string& place : leftovers.removed) {
    std::cout << "removed " << place << hoistwarden::recovery::kIndexLeftoverRemoved << "\n";
  }
  std::cout.flush();
  return leftovers.error == 0
             ? 0
             : Fail("what an interrupted registry write left cannot be removed", leftovers.error);
}

// Before the user's recovery tasks run; a writer that still runs keeps its folder.
int RemovePerUserStoreLeftovers() {
  const hoistwarden::recovery::AbandonedTransactionFolders leftovers =
      hoistwarden::recovery::RemovePortableStoreLeftovers(hoistwarden::platform::SystemKnownFolders());
  for (const std::string& folder : leftovers.removed) {
    std::cout << "removed " << folder << hoistwarden::recovery::kPortableStoreLeftoverRemoved << "\n";
  }
  std::cout.flush();
  for (const std::string& refusal : leftovers.refused) {
    std::cerr << "verna-lift-tasks: what an interrupted per-user store write left cannot be removed: "
              << refusal << "\n";
  }
  return leftovers.refused.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const TaskStoreScope scope = hoistwarden::recovery::ScopeOfRunningUser();
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (argc == 2 && command == "boot") {
    if (scope != TaskStoreScope::system) {
      return Fail("boot tasks run as root", EPERM);
    }
    const int leftovers = RemoveRegistryLeftovers();
    const int runs = RunTriggered(scope, hoistwarden::recovery::kTaskTriggerBoot);
    return runs != 0 ? runs : leftovers;
  }
  if (argc == 2 && command == "logon") {
    if (scope != TaskStoreScope::user) {
      return Fail("logon tasks run as their user", EPERM);
    }
    const int leftovers = RemovePerUserStoreLeftovers();
    const int runs = RunTriggered(scope, hoistwarden::recovery::kTaskTriggerLogon);
    return runs != 0 ? runs : leftovers;
  }
  if (argc == 3 && command == "run") {
    hoistwarden::platform::OwnedHandle store;
    if (const int error = hoistwarden::recovery::OpenScheduledTaskStore(scope, false, store)) {
      return Fail("the task store cannot be opened", error);
    }
    if (const int error = hoistwarden::recovery::RequestScheduledTaskRun(scope, store.get(), argv[2])) {
      return Fail("the task cannot be run", error);
    }
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}
