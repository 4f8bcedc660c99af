// A task's registration killed by SIGKILL at each of its steps, in the SYSTEM store and in a user's:
// the next boot or logon run succeeds, and the task is either whole, and runs, or absent with nothing
// of it left in the store. The same for a deletion, and a boot run while a registration is under way
// leaves that registration alone.
#if HOISTWARDEN_TEST_ROOTS

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "child_process.h"
#include "file_text.h"
#include "platform/task_store.h"
#include "platform/test_build_hooks.h"
#include "platform/test_seam.h"
#include "recovery/tasks/scheduled_task.h"
#include "recovery/tasks/scheduled_task_runner.h"
#include "recovery/tasks/scheduled_task_store.h"
#include "task_world.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

using platform::TestCrashCheckpoint;

using testing::kSystemTaskSddl;
using testing::kTaskPath;
using testing::RecoveryTaskOf;

// Each step of a registration, and whether the task is in the store under its name once it was passed.
const struct {
  TestCrashCheckpoint checkpoint;
  // True for the last step alone: a kill at one of the four before it must end in an empty store,
  // a kill at this one in a whole task.
  bool published;
} kRegistrationSteps[] = {
    {TestCrashCheckpoint::taskDirectoryMade, false},     {TestCrashCheckpoint::taskDefinitionWritten, false},
    {TestCrashCheckpoint::taskDescriptorWritten, false}, {TestCrashCheckpoint::taskFilesWritten, false},
    {TestCrashCheckpoint::taskPublished, true},
};

// Registers the task in the running user's store in a child told to crash at `checkpoint`: "killed" when
// it died there.
std::string RegisterKilledAt(TestCrashCheckpoint checkpoint, TaskStoreScope scope,
                             const ScheduledTaskDefinition& definition, const std::string& sddl) {
  // SIGKILL cannot be caught, so the crash needs a process of its own. The variable is set after
  // the fork and so stays out of the test's environment, and out of that of the runner started
  // later.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("HOISTWARDEN_TEST_CRASH_AT", std::string(platform::TestCrashCheckpointName(checkpoint)).c_str(),
             1);
    platform::OwnedHandle store;
    // Adding 100 to a failed open tells it from an error of the registration itself. The child
    // leaves by _exit, which neither runs exit handlers nor flushes the stdio buffers copied from
    // the test.
    const int opened = OpenScheduledTaskStore(scope, true, store);
    ::_exit(opened == 0 ? RegisterScheduledTask(store.get(), kTaskPath, definition, sddl,
                                                platform::SystemUserAccounts())
                        : 100 + opened);
  }
  int status = 0;
  // The test for a failed fork comes first, because waitpid given -1 would wait for any child.
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    return "not run";
  }
  // The number is the raw wait status, not the exit code: on Linux a child that exits with 1 gives
  // "status 256".
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed" : "status " + std::to_string(status);
}

// Holds a registration at one checkpoint: tells the test and waits until it lets the registration go on.
class PausedAtCheckpoint final : public platform::TestCrashCheckpoints {
 public:
  PausedAtCheckpoint(TestCrashCheckpoint checkpoint, const testing::ScriptedChild::Control& control)
      : checkpoint_(checkpoint), control_(control) {}
  // Checkpoints other than the chosen one pass straight through, so the registration stops at one
  // place only.
  void reached(TestCrashCheckpoint checkpoint) noexcept override {
    if (checkpoint == checkpoint_) {
      // Announcing comes before waiting: the test signals only after it has seen the announcement,
      // so in the other order both sides would wait for each other.
      control_.announceReady();
      control_.awaitSignal();
    }
  }

 private:
  TestCrashCheckpoint checkpoint_;
  // Held by reference, so the control must outlive this object; below, it is the parameter of the
  // function in which the object is a local.
  const testing::ScriptedChild::Control& control_;
};

// After the run that followed the kill: the task whole and run once, or nothing at all in the store.
void ExpectWholeOrAbsent(const std::filesystem::path& store, const ScheduledTaskDefinition& definition,
                         const std::string& sddl, bool published,
                         const std::filesystem::path& programFolder) {
  // A task path starts with a backslash that the folder in the store does not carry:
  // \VernaLift-broken lies in VernaLift-broken.
  const std::filesystem::path task = store / std::string(kTaskPath).substr(1);
  if (!published) {
    // This overload of is_empty throws when the folder does not exist, so the store itself must
    // still be there, only without entries.
    EXPECT_TRUE(std::filesystem::is_empty(store)) << "something is left of the registration";
    EXPECT_FALSE(std::filesystem::exists(programFolder / "runs.log"));
    return;
  }
  EXPECT_EQ(testing::ReadFileText(task / platform::kTaskDefinitionFile), SerializeScheduledTask(definition));
  EXPECT_EQ(testing::ReadFileText(task / platform::kTaskSecurityFile), sddl);
  EXPECT_TRUE(std::filesystem::exists(task / platform::kTaskInstanceLockFile));
  const std::optional<TaskRunState> state =
      ParseTaskRunState(testing::ReadFileText(task / platform::kTaskStateFile));
  // Guards the dereferences below. A failed ASSERT returns from this helper only; the calling test
  // goes on.
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, TaskRunStatus::ended);
  // The expected status is not zero, so a state that merely holds 0 cannot pass for a finished
  // run.
  EXPECT_EQ(state->exitStatus, 3) << "the task's program ran to its end";
  EXPECT_EQ(testing::TaskWorld::runs(programFolder).size(), 1U);
}

TEST(ScheduledTaskRegistration, KilledAtEachStepLeavesTheNextBootATaskWholeOrNone) {
  for (const auto& step : kRegistrationSteps) {
    SCOPED_TRACE(platform::TestCrashCheckpointName(step.checkpoint));
    // A world for each step gives each kill a fresh store, so what one step leaves cannot count
    // for or against the next.
    testing::TaskWorld world;
    if (!world.ready()) {
      GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
    }
    const std::string program = world.installHost("boot", "exit");
    const ScheduledTaskDefinition definition = RecoveryTaskOf(program, "SYSTEM", kTaskTriggerBoot);
    // Unless the child really died at the checkpoint, the checks below would say nothing about a
    // crash, so the test stops here.
    ASSERT_EQ(RegisterKilledAt(step.checkpoint, TaskStoreScope::system, definition, kSystemTaskSddl),
              "killed");
    const std::string runner = (world.systemRoot() / "usr/libexec/verna-lift/verna-lift-tasks").string();
    // The boot command returns only once the runs it started have ended, so the state can be read
    // right after it without waiting.
    EXPECT_EQ(testing::RunProgram(runner, {"boot"}), 0);
    ExpectWholeOrAbsent(world.systemRoot() / "var/lib/verna-lift/tasks", definition, kSystemTaskSddl,
                        step.published, std::filesystem::path(program).parent_path());
  }
}

TEST(ScheduledTaskRegistration, ABootWhileARegistrationIsUnderWayLeavesItBe) {
  testing::TaskWorld world;
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::string program = world.installHost("boot", "exit");
  const ScheduledTaskDefinition definition = RecoveryTaskOf(program, "SYSTEM", kTaskTriggerBoot);
  // The registration stops once its files are written, until the test lets it go on.
  testing::ScriptedChild registration([&](const testing::ScriptedChild::Control& control) {
    PausedAtCheckpoint paused(TestCrashCheckpoint::taskFilesWritten, control);
    // Declared after the hook object and therefore destroyed before it, so the hook outlives its
    // installation.
    const platform::ScopedTestSeam<platform::TestCrashCheckpoints> installed(paused);
    platform::OwnedHandle store;
    const int opened = OpenScheduledTaskStore(TaskStoreScope::system, true, store);
    return std::to_string(opened == 0 ? RegisterScheduledTask(store.get(), kTaskPath, definition,
                                                              kSystemTaskSddl, platform::SystemUserAccounts())
                                      : opened);
  });
  // The boot must not start before the files are written, or it would meet no registration under
  // way and prove nothing.
  ASSERT_TRUE(registration.awaitReady());
  const std::string runner = (world.systemRoot() / "usr/libexec/verna-lift/verna-lift-tasks").string();
  // A kill at this same checkpoint leaves files that the next boot removes. Here the writer is
  // still alive, so the boot must succeed and leave them.
  EXPECT_EQ(testing::RunProgram(runner, {"boot"}), 0);
  registration.signal();
  EXPECT_EQ(registration.finish(), "0");
  // The second boot finds the task published and runs it. The single run expected below also shows
  // that the first boot started nothing.
  EXPECT_EQ(testing::RunProgram(runner, {"boot"}), 0);
  ExpectWholeOrAbsent(world.systemRoot() / "var/lib/verna-lift/tasks", definition, kSystemTaskSddl, true,
                      std::filesystem::path(program).parent_path());
}

TEST(ScheduledTaskRegistration, ADeletionKilledOnItsWayLeavesNoTaskAndTheNextBootNothing) {
  testing::TaskWorld world;
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::string program = world.installHost("boot", "exit");
  platform::OwnedHandle store;
  ASSERT_EQ(OpenScheduledTaskStore(TaskStoreScope::system, true, store), 0);
  ASSERT_EQ(RegisterScheduledTask(store.get(), kTaskPath, RecoveryTaskOf(program, "SYSTEM", kTaskTriggerBoot),
                                  kSystemTaskSddl, platform::SystemUserAccounts()),
            0);
  // The child deletes through the store handle opened before the fork, which it inherits.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("HOISTWARDEN_TEST_CRASH_AT",
             std::string(platform::TestCrashCheckpointName(TestCrashCheckpoint::taskWithdrawn)).c_str(), 1);
    ::_exit(DeleteScheduledTask(store.get(), kTaskPath));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  platform::OwnedHandle task;
  // Looked up before any boot has run: the task is already gone under its name at the checkpoint,
  // and the boot only has the remains to clear.
  EXPECT_EQ(OpenScheduledTask(store.get(), kTaskPath, task), ENOENT);
  const std::string runner = (world.systemRoot() / "usr/libexec/verna-lift/verna-lift-tasks").string();
  EXPECT_EQ(testing::RunProgram(runner, {"boot"}), 0);
  // The empty definition and descriptor are never compared, as the check returns early for a task
  // that is not published.
  ExpectWholeOrAbsent(world.systemRoot() / "var/lib/verna-lift/tasks", {}, "", false,
                      std::filesystem::path(program).parent_path());
}

TEST(ScheduledTaskRegistration, KilledAtEachStepLeavesTheNextLogonATaskWholeOrNone) {
  testing::TaskWorld world;
  const testing::ThrowawayUser user;
  if (!world.ready() || !user.made()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  const std::string runner = (world.systemRoot() / "usr/libexec/verna-lift/verna-lift-tasks").string();
  // The SID ends in the user's uid: 1001 gives S-1-22-1-1001.
  const std::string sid = "S-1-22-1-" + std::to_string(user.uid());
  const std::string sddl = testing::UserTaskSddl(sid);
  const std::filesystem::path store = user.home() / ".local/state/verna-lift/tasks";
  for (const auto& step : kRegistrationSteps) {
    SCOPED_TRACE(platform::TestCrashCheckpointName(step.checkpoint));
    // The user's program lies in the user's own folder.
    const std::filesystem::path folder = user.home() / platform::TestCrashCheckpointName(step.checkpoint);
    // The folder is named after the checkpoint, so each step counts its runs in a log of its own.
    const ScheduledTaskDefinition definition = RecoveryTaskOf(
        testing::InstallUserHost(folder, user.uid(), user.gid()), sid, kTaskTriggerLogon, user.name());
    // With XDG_STATE_HOME unset, the registration and the runner both use the store below the
    // user's home that the test inspects.
    EXPECT_EQ(user.run([&] {
      ::unsetenv("XDG_STATE_HOME");
      // The helper forks again, so the kill spares the process running this lambda, which then
      // starts the logon.
      const std::string registration =
          RegisterKilledAt(step.checkpoint, TaskStoreScope::user, definition, sddl);
      return registration + ", logon " + std::to_string(testing::RunProgram(runner, {"logon"}));
    }),
              "killed, logon 0");
    ExpectWholeOrAbsent(store, definition, sddl, step.published, folder);
    // One store serves all steps here, so a task that was published is taken away before another
    // step could find it. For an absent task, remove_all does nothing and reports no error.
    std::filesystem::remove_all(store / std::string(kTaskPath).substr(1));
  }
}

}  // namespace
}  // namespace hoistwarden::recovery

#endif
