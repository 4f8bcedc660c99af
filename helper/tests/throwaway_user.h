#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"

extern char** environ;

namespace hoistwarden::testing {

// An ordinary user account made for one test and removed after it: `useradd` when constructed (with a
// group of its own, a private home in the temporary folder and, as a login manager makes one, a private
// runtime folder /run/user/<uid>), `userdel` when destroyed. Tests of what depends on who owns or runs
// something run their unprivileged side as this user (`run`), so that the permission paths are reached
// even where the tests run as root. Creating users needs root; without it the account stays unmade
// (`made()` false) and the caller skips with kSkipMessage.
class ThrowawayUser {
 public:
  static constexpr const char* kSkipMessage = "needs root to create users";

  ThrowawayUser() {
    if (::geteuid() != 0) {
      return;
    }
    static int counter = 0;
    name_ = "hwt" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
    std::string pattern = (std::filesystem::temp_directory_path() / "hoistwarden-user-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    home_ = pattern;
    if (::getpwnam(name_.c_str()) != nullptr) {
      // Left by a crashed run of a process with the same id.
      runAccountTool({"/usr/sbin/userdel", name_});
    }
    if (!runAccountTool({"/usr/sbin/useradd", "--no-create-home", "--home-dir", home_.string(), "--shell",
                         "/usr/sbin/nologin", "--user-group", name_})) {
      ADD_FAILURE() << "useradd " << name_ << " failed";
      return;
    }
    const passwd* entry = ::getpwnam(name_.c_str());
    if (entry == nullptr) {
      ADD_FAILURE() << "no passwd entry for " << name_;
      return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    EXPECT_EQ(::chown(home_.c_str(), uid_, gid_), 0);
    EXPECT_EQ(::chmod(home_.c_str(), 0700), 0);
    makeRuntimeDirectory();
    made_ = true;
  }
  ThrowawayUser(const ThrowawayUser&) = delete;
  ThrowawayUser& operator=(const ThrowawayUser&) = delete;
  ~ThrowawayUser() {
    std::error_code ignored;
    if (!home_.empty()) {
      std::filesystem::remove_all(home_, ignored);
    }
    if (!runtimeDirectory_.empty()) {
      std::filesystem::remove_all(runtimeDirectory_, ignored);
    }
    if (made_) {
      EXPECT_TRUE(runAccountTool({"/usr/sbin/userdel", name_})) << "userdel " << name_ << " failed";
    }
  }

  bool made() const { return made_; }
  std::uint32_t uid() const { return uid_; }
  std::uint32_t gid() const { return gid_; }
  const std::string& name() const { return name_; }
  // A folder owned by the user, mode 0700, in the temporary folder; removed with the account.
  const std::filesystem::path& home() const { return home_; }
  // /run/user/<uid>, owned by the user, mode 0700; removed with the account.
  const std::filesystem::path& runtimeDirectory() const { return runtimeDirectory_; }

  // A copy of `program` that the user can run even when the build lies in a folder the user may not
  // enter (a private clone): "<home>/bin/<file name>", root's, mode 0755, made on the first call.
  std::filesystem::path reachableCopy(const std::filesystem::path& program) const {
    const std::filesystem::path copy = home_ / "bin" / program.filename();
    std::error_code error;
    std::filesystem::create_directories(copy.parent_path(), error);
    ::chmod(copy.parent_path().c_str(), 0755);
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::skip_existing, error);
    if (error || ::chmod(copy.c_str(), 0755) != 0) {
      ADD_FAILURE() << program << " cannot be copied for the user: " << error.message();
    }
    return copy;
  }

  // Runs `body` in a forked child that dropped to the user (its own group, no supplementary groups)
  // and returns what it reported (RunInChild).
  template <typename Body>
  std::string run(Body&& body) const {
    return RunInChild(
        [this] {
          return ::setgroups(0, nullptr) == 0 && ::setresgid(gid_, gid_, gid_) == 0 &&
                 ::setresuid(uid_, uid_, uid_) == 0;
        },
        std::forward<Body>(body));
  }

 private:
  // A uid of a removed account may come back with a folder of the earlier one left behind; it is made
  // afresh.
  void makeRuntimeDirectory() {
    const std::filesystem::path folder = std::filesystem::path("/run/user") / std::to_string(uid_);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 || ::chown(folder.c_str(), uid_, gid_) != 0 ||
        ::chmod(folder.c_str(), 0700) != 0) {
      ADD_FAILURE() << "the runtime folder " << folder << " cannot be made";
      return;
    }
    runtimeDirectory_ = folder;
  }

  // Runs an account tool; the account files are locked while another tool runs (other tests make
  // their users at the same time), so a failure is tried again until a deadline.
  static bool runAccountTool(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Their notes about the existing home folder are expected; only the exit status counts.
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      pid_t child = 0;
      int status = 0;
      const bool succeeded = ::posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ) == 0 &&
                             ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                             WEXITSTATUS(status) == 0;
      if (succeeded) {
        ::posix_spawn_file_actions_destroy(&quiet);
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::posix_spawn_file_actions_destroy(&quiet);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::string name_;
  std::filesystem::path home_;
  std::filesystem::path runtimeDirectory_;
  std::uint32_t uid_ = 0;
  std::uint32_t gid_ = 0;
  bool made_ = false;
};

}  // namespace hoistwarden::testing
