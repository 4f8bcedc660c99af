#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "file_text.h"
#include "named_test_root.h"
#include "platform/owned_handle.h"
#include "process_file.h"
#include "recovery/tasks/scheduled_task.h"
#include "recovery/tasks/scheduled_task_runner.h"
#include "recovery/tasks/scheduled_task_store.h"
#include "scratch_directory.h"

extern char** environ;

namespace hoistwarden::testing {

inline constexpr const char* kTaskWorldNeedsRoot = "needs root to own a test root and run SYSTEM tasks";

// The path a test registers its one task under.
inline constexpr const char* kTaskPath = "\\VernaLift-0123456789abcdef-3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b";

// The descriptor of a SYSTEM task, and the one of a task of the user whose SID is `sid`.
inline constexpr const char* kSystemTaskSddl = "O:SYG:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)";
inline std::string UserTaskSddl(const std::string& sid) {
  return "O:" + sid + "G:" + sid + "D:P(A;;GA;;;" + sid + ")(A;;GA;;;SY)";
}

// A task that runs `program` as a recovery task runs the helper, for `principal`, on one enabled
// trigger of type `trigger` (a logon trigger naming `triggerUser`).
inline recovery::ScheduledTaskDefinition RecoveryTaskOf(const std::string& program,
                                                        const std::string& principal, std::int64_t trigger,
                                                        const std::string& triggerUser = "") {
  return {
      .author = "test",
      .principalUserId = principal,
      .logonType = 5,
      .runLevel = 1,
      .settings = {true, true, true, false, false, recovery::kTaskInstancesIgnoreNew, "PT0S"},
      .triggers = {{trigger, true, triggerUser, "", "", ""}},
      .actions = {{recovery::kTaskActionExec, program,
                   "--recover-current 3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b", ""}},
  };
}

// The recovery host probe as "hoistwarden" in `folder`, the user's own (uid, gid), told to end at once
// ("exit"). Returns the helper's path.
inline std::string InstallUserHost(const std::filesystem::path& folder, std::uint32_t uid,
                                   std::uint32_t gid) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(RECOVERY_HOST_PROBE_PROGRAM, folder / "hoistwarden");
  ::chmod((folder / "hoistwarden").c_str(), 0755);
  std::ofstream(folder / "host.conf") << "exit\n";
  ::chown(folder.c_str(), uid, gid);
  ::chmod(folder.c_str(), 0755);
  return (folder / "hoistwarden").string();
}

// Replaces the descriptor a task keeps (its ".security" file) with `sddl`.
inline void WriteSidecar(const std::filesystem::path& task, const std::string& sddl) {
  std::ofstream(task / ".security", std::ios::binary | std::ios::trunc) << sddl;
}

// The ids of the running processes whose arguments are exactly `arguments`.
inline std::vector<std::int64_t> ProcessesWithArguments(const std::vector<std::string>& arguments) {
  std::string wanted;
  for (const std::string& argument : arguments) {
    wanted += argument;
    wanted.push_back('\0');
  }
  std::vector<std::int64_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") == std::string::npos &&
        ReadProcessFile(entry.path() / "cmdline") == wanted) {
      found.push_back(std::stoll(name));
    }
  }
  return found;
}

// Polls `condition` every 5 ms until it holds or 60 s passed (a busy machine may be slow, never this slow).
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A test system root named in the environment for one test, with a copy of the task runner that any
// user may run (root-owned, 0755) and helper folders that hold the recovery host probe as "hoistwarden". The
// destructor lets every probe go and waits until each has ended.
class TaskWorld {
 public:
  TaskWorld() {
    if (::geteuid() != 0) {
      return;
    }
    ::chmod(root_.path().c_str(), 0755);
    named_.emplace(root_.path().string());
    const std::filesystem::path runner = root_.path() / "usr/libexec/verna-lift/verna-lift-tasks";
    makeFolders(runner.parent_path());
    std::filesystem::copy_file(VERNA_LIFT_TASKS_PROGRAM, runner);
    ::chmod(runner.c_str(), 0755);
    ready_ = true;
  }
  TaskWorld(const TaskWorld&) = delete;
  TaskWorld& operator=(const TaskWorld&) = delete;
  ~TaskWorld() {
    for (const std::filesystem::path& folder : helperFolders_) {
      std::ofstream(folder / "release").put('\n');
      for (const std::int64_t pid : runPids(folder)) {
        awaitExit(pid);
      }
    }
    // The supervisors record the end of their runs; the store goes only after they let go.
    platform::OwnedHandle store;
    std::vector<std::string> names;
    if (ready_ && recovery::OpenScheduledTaskStore(recovery::TaskStoreScope::system, false, store) == 0 &&
        platform::ListTaskNames(store.get(), names) == 0) {
      for (const std::string& name : names) {
        EXPECT_TRUE(WaitUntil([&] { return taskState("\\" + name) != recovery::kTaskStateRunning; })) << name;
      }
    }
  }

  bool ready() const { return ready_; }
  const std::filesystem::path& systemRoot() const { return root_.path(); }

  // A root-owned folder below the test root's /opt holding the probe as "hoistwarden", told by host.conf
  // to act in `mode` ("signal", "exit", "wait") for `packageId` and `nonce`. Returns the helper's path.
  std::string installHost(const std::string& folderName, const std::string& mode,
                          const std::string& packageId = "glowmere.app", const std::string& nonce = "") {
    const std::filesystem::path folder = root_.path() / "opt" / folderName;
    makeFolders(folder);
    const std::filesystem::path helper = folder / "hoistwarden";
    std::filesystem::copy_file(RECOVERY_HOST_PROBE_PROGRAM, helper);
    ::chmod(helper.c_str(), 0755);
    std::ofstream(folder / "host.conf") << mode << "\n" << packageId << "\n" << nonce << "\n";
    helperFolders_.push_back(folder);
    return helper.string();
  }

  // Adds a folder whose probes the destructor lets go.
  void watchHelperFolder(const std::filesystem::path& folder) { helperFolders_.push_back(folder); }

  // The lines the probes of `folder` appended to runs.log: "<pid> <uid> <arguments>".
  static std::vector<std::string> runs(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileText(folder / "runs.log"));
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  static void release(const std::filesystem::path& folder) { std::ofstream(folder / "release").put('\n'); }

  // Waits until the process `pid` has ended (it is no child of the test: pidfd).
  static void awaitExit(std::int64_t pid) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U));
    if (pidfd < 0) {
      return;
    }
    pollfd entry{pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 60000), 1) << "process " << pid << " did not end";
    ::close(pidfd);
  }

  // The poll state of a SYSTEM task, or -1 when it cannot be read.
  static int taskState(const std::string& taskPath) {
    platform::OwnedHandle store;
    platform::OwnedHandle task;
    int state = -1;
    if (recovery::OpenScheduledTaskStore(recovery::TaskStoreScope::system, false, store) != 0 ||
        recovery::OpenScheduledTask(store.get(), taskPath, task) != 0 ||
        recovery::QueryScheduledTaskState(task.get(), state) != 0) {
      return -1;
    }
    return state;
  }

  // The run state of a SYSTEM task.
  static std::optional<recovery::TaskRunState> runState(const std::string& taskPath) {
    platform::OwnedHandle store;
    platform::OwnedHandle task;
    recovery::TaskRunState state;
    if (recovery::OpenScheduledTaskStore(recovery::TaskStoreScope::system, false, store) != 0 ||
        recovery::OpenScheduledTask(store.get(), taskPath, task) != 0 ||
        recovery::ReadTaskRunState(task.get(), state) != 0) {
      return std::nullopt;
    }
    return state;
  }

  // Root-owned folders 0755 from the test root down to `folder`.
  void makeFolders(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    for (std::filesystem::path step = folder; step != root_.path(); step = step.parent_path()) {
      ::chmod(step.c_str(), 0755);
    }
  }

 private:
  static std::vector<std::int64_t> runPids(const std::filesystem::path& folder) {
    std::vector<std::int64_t> pids;
    for (const std::string& line : runs(folder)) {
      pids.push_back(std::stoll(line.substr(0, line.find(' '))));
    }
    return pids;
  }

  ScratchDirectory root_;
  std::optional<NamedTestRoot> named_;
  std::vector<std::filesystem::path> helperFolders_;
  bool ready_ = false;
};

}  // namespace hoistwarden::testing
