#include "recovery/tasks/scheduled_task_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "fakes/fake_known_folders.h"
#include "platform/system_roots.h"
#include "platform/task_store.h"
#include "platform/writer_tagged_name.h"
#include "process_file.h"
#include "recovery/persistent_records/portable_record_samples.h"
#include "recovery/persistent_records/portable_store_leftovers.h"
#include "recovery/persistent_records/portable_transaction_store.h"
#include "recovery/portable_store/portable_transaction_folder_build.h"
#include "recovery/tasks/scheduled_task.h"
#include "recovery/tasks/scheduled_task_store.h"
#include "task_world.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

#if HOISTWARDEN_TEST_ROOTS

// Runs `program` as RunProgram does, its standard error written to `errorFile` and, when one is named,
// its standard output to `outputFile`.
int RunProgramWithErrorsTo(const std::string& program, std::vector<std::string> arguments,
                           const std::string& errorFile, const std::string& outputFile = "") {
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!outputFile.empty()) {
    ::posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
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

// Run as `user`: registers the user's own task `taskPath` running `program` on one trigger of type
// `trigger`; false when it cannot be.
bool RegisterUserTask(const testing::ThrowawayUser& user, const std::string& taskPath,
                      const std::string& program, std::int64_t trigger) {
  ::unsetenv("XDG_STATE_HOME");
  const std::string sid = "S-1-22-1-" + std::to_string(user.uid());
  const std::string triggerUser = trigger == kTaskTriggerLogon ? user.name() : "";
  platform::OwnedHandle store;
  return OpenScheduledTaskStore(TaskStoreScope::user, true, store) == 0 &&
         RegisterScheduledTask(store.get(), taskPath,
                               testing::RecoveryTaskOf(program, sid, trigger, triggerUser),
                               testing::UserTaskSddl(sid), platform::SystemUserAccounts()) == 0;
}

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
  EXPECT_EQ(user.run([&]() -> std::string {
    if (!RegisterUserTask(user, "\\VernaLift-Portable-logon", program, kTaskTriggerLogon) ||
        !RegisterUserTask(user, "\\VernaLift-Portable-boot", program, kTaskTriggerBoot)) {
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

// The user's local application-data folder as the runner finds it: XDG_DATA_HOME unset, below the home
// of the user's account.
std::filesystem::path LocalAppDataOf(const testing::ThrowawayUser& user) {
  return user.home() / ".local" / "share";
}

std::filesystem::path PortableStoreOf(const testing::ThrowawayUser& user) {
  return LocalAppDataOf(user) / std::string(kPortableStoreRootName);
}

// The generation folder of the portable policy that trusts `releaseKeyId`.
std::filesystem::path GenerationOf(const testing::ThrowawayUser& user, const std::string& releaseKeyId) {
  return PortableStoreOf(user) / ComputePortableIndexBindingSha256(testing::PortablePolicy(releaseKeyId));
}

// Run as `user`: makes the store and that generation folder as a per-user helper of that policy does.
void MakeGeneration(const testing::ThrowawayUser& user, const std::string& releaseKeyId) {
  PortableTransactionFolderStore::open(testing::PortablePolicy(releaseKeyId), -1, true,
                                       testing::FakeKnownFolders(LocalAppDataOf(user).string()));
}

// A folder holding a record slot, as a transaction folder build leaves it.
void MakeBuildFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "record.json") << "{}";
}

// The name of a transaction folder build whose writer has ended.
std::string DeadWriterBuildName() {
  return testing::RunInChild([] { return true; },
                             [] {
                               std::string name;
                               if (platform::NewWriterTaggedName(kTransactionFolderBuildPrefix, name) != 0) {
                                 throw std::runtime_error("no writer-tagged name");
                               }
                               return name;
                             });
}

std::string RemovedLine(const std::filesystem::path& folder) {
  return "removed " + folder.string() + std::string(kPortableStoreLeftoverRemoved);
}

struct LogonRun {
  std::string exitCode;
  std::string output;
  std::string errors;
};

// Runs the runner's `logon` as `user`, as the session's autostart does; with `dataHome`, the user's
// XDG_DATA_HOME names that folder.
LogonRun LogOnAs(const RunnerWorld& runner, const testing::ThrowawayUser& user,
                 const std::filesystem::path& dataHome = {}) {
  const std::filesystem::path output = user.home() / "logon.out";
  const std::filesystem::path errors = user.home() / "logon.err";
  LogonRun run;
  run.exitCode = user.run([&] {
    if (dataHome.empty()) {
      ::unsetenv("XDG_DATA_HOME");
    } else {
      ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    }
    ::unsetenv("XDG_STATE_HOME");
    return std::to_string(RunProgramWithErrorsTo(runner.runner(), {"logon"}, errors, output));
  });
  run.output = testing::ReadProcessFile(output);
  run.errors = testing::ReadProcessFile(errors);
  return run;
}

// The lines of a logon's output that name a folder it removed from the per-user store, sorted.
std::vector<std::string> RemovedLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with(kPortableStoreLeftoverRemoved)) {
      lines.push_back(line);
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What a per-user helper killed while it built a transaction's folder left, the logon removes before it
// starts the user's tasks, whatever policy the build was for; a build whose writer still runs, the
// locators and other folders stay.
TEST(ScheduledTaskRunner, LogonRemovesWhatKilledPerUserStoreWritesLeftAndStartsItsTasks) {
  RunnerWorld runner;
  const testing::ThrowawayUser user;
  if (!runner.ready() || !user.made()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::filesystem::path folder = user.home() / "app";
  const std::string program = testing::InstallUserHost(folder, user.uid(), user.gid());
  const std::string dead = DeadWriterBuildName();
  ASSERT_TRUE(dead.starts_with(kTransactionFolderBuildPrefix)) << dead;
  std::string live;
  ASSERT_EQ(platform::NewWriterTaggedName(kTransactionFolderBuildPrefix, live), 0);
  const std::filesystem::path generation = GenerationOf(user, "release-2026");
  const std::vector<std::filesystem::path> kept = {
      generation / live, generation / "unrelated",
      PortableStoreOf(user) / std::string(kPortableLocatorAreaName) / dead};
  ASSERT_EQ(user.run([&] {
    MakeGeneration(user, "release-2026");
    MakeBuildFolder(generation / dead);
    for (const std::filesystem::path& path : kept) {
      MakeBuildFolder(path);
    }
    return std::string(RegisterUserTask(user, "\\VernaLift-Portable-logon", program, kTaskTriggerLogon)
                           ? "made"
                           : "registration failed");
  }),
            "made");
  const LogonRun logon = LogOnAs(runner, user);
  EXPECT_EQ(logon.exitCode, "0");
  EXPECT_EQ(logon.errors, "");
  EXPECT_EQ(RemovedLines(logon.output), std::vector<std::string>{RemovedLine(generation / dead)})
      << logon.output;
  EXPECT_FALSE(std::filesystem::exists(generation / dead));
  for (const std::filesystem::path& path : kept) {
    EXPECT_TRUE(std::filesystem::exists(path / "record.json")) << path;
  }
  // The logon ends only once the runs it started have ended.
  EXPECT_EQ(testing::TaskWorld::runs(folder).size(), 1U);
}

// A user without a per-user store has nothing to sweep: the logon makes no folder on the way to one,
// even where it could not (a data folder below a folder that is root's), and succeeds.
TEST(ScheduledTaskRunner, LogonWithoutAPerUserStoreRemovesNothing) {
  RunnerWorld runner;
  const testing::ThrowawayUser user;
  if (!runner.ready() || !user.made()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::filesystem::path rootOwned = user.home() / "shared";
  std::filesystem::create_directory(rootOwned);
  ASSERT_EQ(::chmod(rootOwned.c_str(), 0755), 0);
  struct Row {
    const char* name;
    std::filesystem::path dataHome;
    // The first folder of the way that was not there.
    std::filesystem::path firstMissing;
  };
  const Row rows[] = {
      {"below the home", {}, user.home() / ".local"},
      {"below a folder that is root's", rootOwned / "data" / "share", rootOwned / "data"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const LogonRun logon = LogOnAs(runner, user, row.dataHome);
    EXPECT_EQ(logon.exitCode, "0");
    EXPECT_EQ(logon.output, "");
    EXPECT_EQ(logon.errors, "");
    EXPECT_FALSE(std::filesystem::exists(row.firstMissing));
  }
}

// A generation folder that someone but the user could change is not swept: the logon names it and fails,
// and still sweeps the other generation folders.
TEST(ScheduledTaskRunner, LogonNamesAGenerationFolderOthersCouldChangeAndSweepsTheOthers) {
  RunnerWorld runner;
  const testing::ThrowawayUser user;
  if (!runner.ready() || !user.made()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::string dead = DeadWriterBuildName();
  const std::filesystem::path first = GenerationOf(user, "release-2026");
  const std::filesystem::path refused = PortableStoreOf(user) / std::string(64, 'c');
  const std::filesystem::path second = GenerationOf(user, "release-2027");
  // Made between the two others: a sweep that stopped at it would miss one of them wherever a listing
  // keeps the order of creation.
  ASSERT_EQ(user.run([&] {
    MakeGeneration(user, "release-2026");
    MakeBuildFolder(refused / dead);
    std::filesystem::permissions(refused, std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    MakeGeneration(user, "release-2027");
    MakeBuildFolder(first / dead);
    MakeBuildFolder(second / dead);
    return std::string("made");
  }),
            "made");
  const LogonRun logon = LogOnAs(runner, user);
  EXPECT_EQ(logon.exitCode, "1");
  EXPECT_NE(logon.errors.find("cannot be removed: " + refused.string() + ": "), std::string::npos)
      << logon.errors;
  std::vector<std::string> removed = {RemovedLine(first / dead), RemovedLine(second / dead)};
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(RemovedLines(logon.output), removed) << logon.output;
  EXPECT_TRUE(std::filesystem::exists(refused / dead / "record.json"));
}

#endif

}  // namespace
}  // namespace hoistwarden::recovery
