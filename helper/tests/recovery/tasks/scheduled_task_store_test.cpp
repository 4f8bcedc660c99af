/*
 * Checks that scheduled tasks survive the trip through their text form and through the store on
 * disk. The codec test works in memory, while the store tests open a store, register a task under
 * a backslash path, reopen it by that path and compare what comes back. The system-store tests are
 * built only with HOISTWARDEN_TEST_ROOTS and skip unless a TaskWorld is ready, because that object
 * names the root under which the store is opened. The user-store test needs a throwaway account
 * instead and runs its store calls as that user.
 */
#include "recovery/tasks/scheduled_task_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/task_store.h"
#include "recovery/tasks/scheduled_task.h"
#include "recovery/tasks/scheduled_task_runner.h"
#include "task_world.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

using testing::kTaskPath;

// Owner and group are SYSTEM, and the protected list grants full access to SYSTEM and the
// administrators. The register test expects this text back character for character, and expects
// uid 0, gid 0 and mode 0700 beside it.
constexpr const char* kStoreSystemSddl = "O:SYG:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)";

// A definition whose every field differs from its default, so a field lost on the way shows.
ScheduledTaskDefinition FullDefinition() {
  // The quotes inside the author force the codec to escape and unescape. The two triggers differ
  // in type, enabled flag and filled or empty strings, so swapped or merged entries would break
  // equality.
  return {
      .author = "author \"quoted\"",
      .principalUserId = "SYSTEM",
      .logonType = 5,
      .runLevel = 1,
      .settings = {true, true, true, true, true, 2, "PT0S"},
      .triggers = {{8, true, "user", "PT1M", "2026-01-01T00:00:00", "2027-01-01T00:00:00"},
                   {9, false, "", "", "", ""}},
      .actions = {{0, "/opt/app/hoistwarden", "--recover-current x", "/opt/app"}},
  };
}

TEST(ScheduledTaskCodec, ReadsBackEveryFieldAndRefusesAnythingButTheCanonicalText) {
  const ScheduledTaskDefinition definition = FullDefinition();
  const std::string text = SerializeScheduledTask(definition);
  EXPECT_EQ(ParseScheduledTask(text), definition);
  EXPECT_EQ(ParseScheduledTask(text + " "), std::nullopt);
  EXPECT_EQ(ParseScheduledTask(" " + text), std::nullopt);
  std::string extra = text;
  // Position 1 is just after the opening brace, so the text stays well formed and only the unknown
  // member can cause the refusal.
  extra.insert(1, "\"extra\":1,");
  EXPECT_EQ(ParseScheduledTask(extra), std::nullopt);

  TaskRunState state;
  state.status = TaskRunStatus::ended;
  state.processId = 42;
  state.startIdentity = 7;
  state.exitStatus = 3;
  state.failure = "why";
  EXPECT_EQ(ParseTaskRunState(SerializeTaskRunState(state)), state);
  // An absent exit status must come back absent, not as 0.
  state.exitStatus.reset();
  EXPECT_EQ(ParseTaskRunState(SerializeTaskRunState(state)), state);
  EXPECT_EQ(ParseTaskRunState("{\"status\":\"lost\"}"), std::nullopt);
}

#if HOISTWARDEN_TEST_ROOTS

TEST(ScheduledTaskStore, RegistersCreateOnlyReadsBackAndDeletesTwice) {
  const testing::TaskWorld world;
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  platform::OwnedHandle store;
  ASSERT_EQ(OpenScheduledTaskStore(TaskStoreScope::system, true, store), 0);
  const std::filesystem::path folder = world.systemRoot() / "var/lib/verna-lift/tasks";
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  // The 07777 mask keeps the set-id and sticky bits in the comparison, so a stray one fails too.
  EXPECT_EQ(status.st_mode & 07777, 0700U);

  const ScheduledTaskDefinition definition = FullDefinition();
  ASSERT_EQ(RegisterScheduledTask(store.get(), kTaskPath, definition, kStoreSystemSddl,
                                  platform::SystemUserAccounts()),
            0);
  // A second registration under a taken path must fail and leave the first task whole, which the
  // reads below confirm.
  EXPECT_EQ(RegisterScheduledTask(store.get(), kTaskPath, definition, kStoreSystemSddl,
                                  platform::SystemUserAccounts()),
            EEXIST);

  platform::OwnedHandle task;
  ASSERT_EQ(OpenScheduledTask(store.get(), kTaskPath, task), 0);
  ScheduledTaskDefinition readBack;
  ASSERT_EQ(ReadScheduledTask(task.get(), readBack), 0);
  EXPECT_EQ(readBack, definition);
  platform::TaskSecurity security;
  ASSERT_EQ(platform::ReadTaskSecurity(task.get(), security), 0);
  EXPECT_EQ(security.storedText, kStoreSystemSddl);
  EXPECT_EQ(security.real.uid, 0U);
  EXPECT_EQ(security.real.gid, 0U);
  EXPECT_EQ(security.real.mode, 0700U);
  TaskRunState state;
  ASSERT_EQ(ReadTaskRunState(task.get(), state), 0);
  // A task that has never run already has a readable run state, and it is "ended", so the poll
  // state below is ready.
  EXPECT_EQ(state.status, TaskRunStatus::ended);
  int pollState = 0;
  ASSERT_EQ(QueryScheduledTaskState(task.get(), pollState), 0);
  EXPECT_EQ(pollState, kTaskStateReady);

  EXPECT_EQ(DeleteScheduledTask(store.get(), kTaskPath), 0);
  // Deleting a task that is already gone counts as success, so a caller may repeat the deletion.
  EXPECT_EQ(DeleteScheduledTask(store.get(), kTaskPath), 0);
  platform::OwnedHandle gone;
  EXPECT_EQ(OpenScheduledTask(store.get(), kTaskPath, gone), ENOENT);
}

// A supervisor that still runs records its run's state while its task is deleted, as when an install
// removes its recovery task just as the task's host starts: the deletion removes the task all the same,
// and never takes a state file renamed meanwhile for a task that does not exist. A run writes its state
// at most three times; this one rewrites it without pause until the task is withdrawn, then stops after
// the write under way.
TEST(ScheduledTaskStore, DeletesATaskWhoseStateIsRewrittenMeanwhile) {
  const testing::TaskWorld world;
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  platform::OwnedHandle store;
  ASSERT_EQ(OpenScheduledTaskStore(TaskStoreScope::system, true, store), 0);
  TaskRunState running;
  running.status = TaskRunStatus::running;
  // The task's directory in the store, named by the path without its leading backslash.
  const char* const published = kTaskPath + 1;
  // The race depends on timing, hence many rounds. Each one registers the same path again, which
  // would give EEXIST if the previous deletion had left the task behind.
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(RegisterScheduledTask(store.get(), kTaskPath, FullDefinition(), kStoreSystemSddl,
                                    platform::SystemUserAccounts()),
              0);
    // The supervisor writes through this handle while the name disappears from the store, so it
    // must stay open until the thread is joined.
    platform::OwnedHandle task;
    ASSERT_EQ(OpenScheduledTask(store.get(), kTaskPath, task), 0);
    std::atomic<bool> deleted = false;
    std::thread supervisor([&] {
      while (!deleted && ::faccessat(store.get(), published, F_OK, AT_SYMLINK_NOFOLLOW) == 0 &&
             WriteTaskRunState(task.get(), running) == 0) {
      }
    });
    // A fatal assertion here would return with the thread still joinable, and destroying such a
    // thread terminates the program.
    EXPECT_EQ(DeleteScheduledTask(store.get(), kTaskPath), 0);
    // Ends the loop even when the deletion failed and the name is still there; otherwise the join
    // would never return.
    deleted = true;
    supervisor.join();
    platform::OwnedHandle gone;
    ASSERT_EQ(OpenScheduledTask(store.get(), kTaskPath, gone), ENOENT);
  }
}

TEST(ScheduledTaskStore, RefusesTaskPathsThatAreNotOneComponentAndAStoreOthersCanReach) {
  const testing::TaskWorld world;
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  platform::OwnedHandle store;
  ASSERT_EQ(OpenScheduledTaskStore(TaskStoreScope::system, true, store), 0);
  // In order: no leading backslash, an empty name, the parent folder, two components split by a
  // backslash, and two split by a slash.
  for (const char* path : {"VernaLift-x", "\\", "\\..", "\\a\\b", "\\a/b"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(RegisterScheduledTask(store.get(), path, FullDefinition(), kStoreSystemSddl,
                                    platform::SystemUserAccounts()),
              EINVAL);
  }
  const std::filesystem::path folder = world.systemRoot() / "var/lib/verna-lift/tasks";
  // Mode 0755 lets group and others into a folder that was made 0700, and the next open must
  // refuse it instead of repairing it.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  platform::OwnedHandle reopened;
  EXPECT_EQ(OpenScheduledTaskStore(TaskStoreScope::system, false, reopened), EPERM);
}

#endif

TEST(ScheduledTaskStore, KeepsAUsersTasksInTheUsersOwnPrivateStore) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  // S-1-22-1 is the prefix Samba uses for Unix users, with the uid as last part: uid 1001 gives
  // S-1-22-1-1001.
  const std::string sid = "S-1-22-1-" + std::to_string(user.uid());
  const std::string sddl = "O:" + sid + "G:" + sid + "D:P(A;;GA;;;" + sid + ")(A;;GA;;;SY)";
  ScheduledTaskDefinition definition = FullDefinition();
  definition.principalUserId = sid;
  // The steps report through a returned string, so a failure names the step and its error number.
  // XDG_STATE_HOME is unset first so that the store lands below the user's home, where the stat at
  // the end looks for it.
  EXPECT_EQ(user.run([&]() -> std::string {
    ::unsetenv("XDG_STATE_HOME");
    platform::OwnedHandle store;
    if (const int error = OpenScheduledTaskStore(TaskStoreScope::user, true, store)) {
      return "open " + std::to_string(error);
    }
    if (const int error =
            RegisterScheduledTask(store.get(), kTaskPath, definition, sddl, platform::SystemUserAccounts())) {
      return "register " + std::to_string(error);
    }
    platform::OwnedHandle task;
    ScheduledTaskDefinition readBack;
    platform::TaskSecurity security;
    if (OpenScheduledTask(store.get(), kTaskPath, task) != 0 ||
        ReadScheduledTask(task.get(), readBack) != 0 ||
        platform::ReadTaskSecurity(task.get(), security) != 0) {
      return "read back";
    }
    return readBack == definition && security.real.uid == user.uid() && security.real.mode == 0700
               ? "ok"
               : "differs";
  }),
            "ok");
  struct stat status {};
  // Looks from outside the user's run, to prove that the store is at the expected place and
  // belongs to the user.
  ASSERT_EQ(::stat((user.home() / ".local/state/verna-lift/tasks").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, user.uid());
  EXPECT_EQ(status.st_mode & 07777, 0700U);
}

}  // namespace
}  // namespace hoistwarden::recovery
