#include "recovery/tasks/scheduled_task_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/system_roots.h"
#include "platform/task_store.h"
#include "process_file.h"
#include "recovery/tasks/scheduled_task.h"
#include "recovery/tasks/scheduled_task_store.h"
#include "task_world.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

#if HOISTWARDEN_TEST_ROOTS

// Runs `program` as RunProgram does, its standard error written to `errorFile`.
int RunProgramWithErrorsTo(const std::string& program, std::vector<std::string> arguments,
                           const std::string& errorFile) {
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  int status = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// A test root with the runner installed and SYSTEM tasks registered in it.
class RunnerWorld {
 public:
  bool ready() const { return world_.ready(); }
  testing::TaskWorld& world() { return world_; }
  std::string runner() const {
    return (world_.systemRoot() / "usr/libexec/verna-lift/verna-lift-tasks").string();
  }

  // Registers the SYSTEM task `taskPath` running a probe in `mode` from the folder `folderName`.
  std::filesystem::path addTask(const std::string& taskPath, const std::string& folderName,
                                const std::string& mode, std::int64_t trigger = kTaskTriggerBoot) {
    const std::string helper = world_.installHost(folderName, mode);
    platform::OwnedHandle store;
    EXPECT_EQ(OpenScheduledTaskStore(TaskStoreScope::system, true, store), 0);
    EXPECT_EQ(RegisterScheduledTask(store.get(), taskPath, testing::RecoveryTaskOf(helper, "SYSTEM", trigger),
                                    testing::kSystemTaskSddl, platform::SystemUserAccounts()),
              0);
    return std::filesystem::path(helper).parent_path();
  }

  int run(const std::vector<std::string>& arguments) const {
    return testing::RunProgram(runner(), arguments);
  }

  // Waits until no supervisor started by the runner with `arguments` runs but those in `keep`.
  bool awaitSupervisors(const std::vector<std::string>& arguments,
                        const std::vector<std::int64_t>& keep = {}) const {
    std::vector<std::string> command{runner()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing::WaitUntil([&] {
      for (const std::int64_t pid : testing::ProcessesWithArguments(command)) {
        if (std::find(keep.begin(), keep.end(), pid) == keep.end()) {
          return false;
        }
      }
      return true;
    });
  }

 private:
  testing::TaskWorld world_;
};

std::int64_t FirstRunPid(const std::filesystem::path& folder) {
  const std::vector<std::string> runs = testing::TaskWorld::runs(folder);
  return runs.empty() ? 0 : std::stoll(runs[0].substr(0, runs[0].find(' ')));
}

std::int64_t ParentOf(std::int64_t pid) {
  const std::string stat = testing::ReadProcessFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos ? 0 : std::stoll(stat.substr(close + 4));
}

TEST(ScheduledTaskRunner, ShowsQueuedRunningThenReadyAndRecordsTheRun) {
  RunnerWorld runner;
  if (!runner.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::string path = "\\VernaLift-states";
  const std::filesystem::path folder = runner.addTask(path, "states", "wait");
  EXPECT_EQ(testing::TaskWorld::taskState(path), kTaskStateReady);
  {
    platform::OwnedHandle store;
    platform::OwnedHandle task;
    ASSERT_EQ(OpenScheduledTaskStore(TaskStoreScope::system, false, store), 0);
    ASSERT_EQ(OpenScheduledTask(store.get(), path, task), 0);
    ASSERT_EQ(QueueScheduledTaskRun(task.get()), 0);
  }
  EXPECT_EQ(testing::TaskWorld::taskState(path), kTaskStateQueued);
  ASSERT_EQ(runner.run({"run", path}), 0);
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::TaskWorld::taskState(path) == kTaskStateRunning; }));
  ASSERT_TRUE(testing::WaitUntil([&] { return FirstRunPid(folder) != 0; }));
  testing::TaskWorld::release(folder);
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::TaskWorld::taskState(path) == kTaskStateReady; }));
  const std::optional<TaskRunState> state = testing::TaskWorld::runState(path);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, TaskRunStatus::ended);
  EXPECT_EQ(state->processId, FirstRunPid(folder));
  EXPECT_NE(state->startIdentity, 0);
  EXPECT_EQ(state->exitStatus, 0);
  EXPECT_EQ(state->failure, "");
}

TEST(ScheduledTaskRunner, StartsOneInstanceWhileTheFirstStillRuns) {
  RunnerWorld runner;
  if (!runner.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::string path = "\\VernaLift-once";
  const std::filesystem::path folder = runner.addTask(path, "once", "wait");
  ASSERT_EQ(runner.run({"run", path}), 0);
  ASSERT_TRUE(testing::WaitUntil([&] { return FirstRunPid(folder) != 0; }));
  const std::int64_t firstSupervisor = ParentOf(FirstRunPid(folder));
  ASSERT_EQ(runner.run({"run", path}), 0);
  // Once the second supervisor has gone, it has either started a second program or none.
  EXPECT_TRUE(runner.awaitSupervisors({"run", path}, {firstSupervisor}));
  EXPECT_EQ(testing::TaskWorld::runs(folder).size(), 1U);
  EXPECT_EQ(testing::TaskWorld::taskState(path), kTaskStateRunning);
}

TEST(ScheduledTaskRunner, BootStartsOnlyTheSystemTasksWithABootTrigger) {
  RunnerWorld runner;
  if (!runner.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::filesystem::path boot = runner.addTask("\\VernaLift-boot", "boot", "exit", kTaskTriggerBoot);
  const std::filesystem::path logon = runner.addTask("\\VernaLift-logon", "logon", "exit", kTaskTriggerLogon);
  ASSERT_EQ(runner.run({"boot"}), 0);
  EXPECT_TRUE(runner.awaitSupervisors({"boot"}));
  const std::vector<std::string> runs = testing::TaskWorld::runs(boot);
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_NE(runs[0].find(" 0 --recover-current "), std::string::npos) << runs[0];
  EXPECT_EQ(testing::TaskWorld::runState("\\VernaLift-boot")->exitStatus, 3);
  EXPECT_TRUE(testing::TaskWorld::runs(logon).empty());
  EXPECT_EQ(testing::TaskWorld::runState("\\VernaLift-logon")->processId, 0);
}

// A service manager ends what the boot command leaves running when it exits: the boot must not end
// before the runs it started.
TEST(ScheduledTaskRunner, BootEndsOnlyOnceTheRunsItStartedHaveEnded) {
  RunnerWorld runner;
  if (!runner.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::string path = "\\VernaLift-lasting";
  const std::filesystem::path folder = runner.addTask(path, "lasting", "wait");
  testing::ScriptedChild boot([&](const auto&) { return std::to_string(runner.run({"boot"})); });
  const int pidfd = testing::OpenPidfd(boot.pid());
  ASSERT_GE(pidfd, 0);
  ASSERT_TRUE(testing::WaitUntil([&] { return FirstRunPid(folder) != 0; }));
  pollfd entry{pidfd, POLLIN, 0};
  EXPECT_EQ(::poll(&entry, 1, 0), 0) << "the boot ended while its run goes on";
  ::close(pidfd);
  testing::TaskWorld::release(folder);
  EXPECT_EQ(boot.finish(), "0");
  const std::optional<TaskRunState> state = testing::TaskWorld::runState(path);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, TaskRunStatus::ended);
  EXPECT_EQ(state->exitStatus, 0);
}

TEST(ScheduledTaskRunner, BootNamesEachTaskItCannotStartAndStartsTheOthers) {
  RunnerWorld runner;
  if (!runner.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  runner.addTask("\\VernaLift-broken", "broken", "exit", kTaskTriggerBoot);
  const std::filesystem::path later = runner.addTask("\\VernaLift-later", "later", "exit", kTaskTriggerBoot);
  {
    std::ofstream definition(std::filesystem::path(platform::CurrentSystemRoots().systemTasks) /
                                 "VernaLift-broken" / platform::kTaskDefinitionFile,
                             std::ios::trunc);
    definition << "{";
  }
  const std::string errorFile = (runner.world().systemRoot() / "boot.err").string();
  ASSERT_EQ(RunProgramWithErrorsTo(runner.runner(), {"boot"}, errorFile), 1);
  EXPECT_TRUE(runner.awaitSupervisors({"boot"}));
  const std::string errors = testing::ReadProcessFile(errorFile);
  EXPECT_NE(errors.find("\\VernaLift-broken: " + std::string(task_run_failure::kDefinitionUnreadable)),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("VernaLift-later"), std::string::npos) << errors;
  EXPECT_EQ(testing::TaskWorld::runs(later).size(), 1U);
}

TEST(ScheduledTaskRunner, RefusesAProgramSomeoneElseCanChange) {
  RunnerWorld runner;
  const testing::ThrowawayUser user;
  if (!runner.ready() || !user.made()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
  } rows[] = {
      {"program writable by others",
       [](const auto& folder) { ::chmod((folder / "hoistwarden").c_str(), 0757); }},
      {"program writable by its group",
       [](const auto& folder) { ::chmod((folder / "hoistwarden").c_str(), 0775); }},
      {"program owned by a user",
       [&](const auto& folder) { ::chown((folder / "hoistwarden").c_str(), user.uid(), 0); }},
      {"folder owned by a user",
       [&](const auto& folder) { ::chown(folder.c_str(), user.uid(), user.gid()); }},
      {"program a symbolic link",
       [](const auto& folder) {
         std::filesystem::rename(folder / "hoistwarden", folder / "real");
         std::filesystem::create_symlink(folder / "real", folder / "hoistwarden");
       }},
  };
  int index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = "\\VernaLift-refused" + std::to_string(index);
    const std::filesystem::path folder = runner.addTask(path, "refused" + std::to_string(index++), "exit");
    row.change(folder);
    ASSERT_EQ(runner.run({"run", path}), 0);
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return testing::TaskWorld::runState(path)->status == TaskRunStatus::ended; }));
    EXPECT_EQ(testing::TaskWorld::runState(path)->failure, task_run_failure::kProgramUnprotected);
    EXPECT_FALSE(std::filesystem::exists(folder / "runs.log"));
  }
}

TEST(ScheduledTaskRunner, LogonStartsTheUsersOwnLogonTasksAsTheUser) {
  RunnerWorld runner;
  const testing::ThrowawayUser user;
  if (!runner.ready() || !user.made()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  // The user's helper copy lies in the user's own folder.
  const std::filesystem::path folder = user.home() / "app";
  const std::string program = testing::InstallUserHost(folder, user.uid(), user.gid());
  const std::string sid = "S-1-22-1-" + std::to_string(user.uid());
  const std::string sddl = testing::UserTaskSddl(sid);
  EXPECT_EQ(user.run([&]() -> std::string {
    ::unsetenv("XDG_STATE_HOME");
    platform::OwnedHandle store;
    if (OpenScheduledTaskStore(TaskStoreScope::user, true, store) != 0 ||
        RegisterScheduledTask(store.get(), "\\VernaLift-Portable-logon",
                              testing::RecoveryTaskOf(program, sid, kTaskTriggerLogon, user.name()), sddl,
                              platform::SystemUserAccounts()) != 0 ||
        RegisterScheduledTask(store.get(), "\\VernaLift-Portable-boot",
                              testing::RecoveryTaskOf(program, sid, kTaskTriggerBoot), sddl,
                              platform::SystemUserAccounts()) != 0) {
      return "registration failed";
    }
    return std::to_string(runner.run({"logon"}));
  }),
            "0");
  ASSERT_TRUE(testing::WaitUntil([&] { return !testing::TaskWorld::runs(folder).empty(); }));
  EXPECT_TRUE(runner.awaitSupervisors({"logon"}));
  const std::vector<std::string> runs = testing::TaskWorld::runs(folder);
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_NE(runs[0].find(" " + std::to_string(user.uid()) + " --recover-current "), std::string::npos)
      << runs[0];
  // Root has no logon tasks to start, and a user no boot tasks.
  EXPECT_NE(runner.run({"logon"}), 0);
  EXPECT_NE(user.run([&] { return std::to_string(runner.run({"boot"})); }), "0");
}

#endif

}  // namespace
}  // namespace hoistwarden::recovery
