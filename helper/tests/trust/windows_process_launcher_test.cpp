/*
 * Starts a real probe program through the two launchers and compares what the probe reports about
 * itself: ids, groups, arguments, descriptors, folder and environment. One launcher takes the
 * identity and session from a running process given by its pidfd, a part UserCaller plays; the
 * other starts the program as the current user. ProbeFolder holds the program and receives its
 * report, so it has to belong to the user the probe will run as. The tests with a caller need root
 * and are skipped without it.
 */
#include "trust/windows_process_launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "error_message.h"
#include "file_text.h"
#include "platform/owned_handle.h"
#include "recording_event_sink.h"
#include "scratch_directory.h"
#include "signing_world.h"
#include "throwaway_user.h"
#include "trust/windows_relaunch_error.h"

namespace hoistwarden::trust {
namespace {

using testing::ErrorMessage;
using testing::kNoError;

// Seven entries become six: both exact VERNA_LIFT_RESTARTED entries give way to a single one set
// to 1, while the longer name and the lower-case name count as other variables and stay. Bytewise
// order puts upper case before lower case, and "=" (3D) before "_" (5F), so the marker comes ahead
// of VERNA_LIFT_RESTARTED_BY.
TEST(BuildRelaunchEnvironment, MarksTheRelaunchOnceAndSortsBytewise) {
  EXPECT_EQ(BuildRelaunchEnvironment({"c=3", "VERNA_LIFT_RESTARTED=0", "a=1", "verna_lift_restarted=0", "B=2",
                                      "VERNA_LIFT_RESTARTED_BY=x", "VERNA_LIFT_RESTARTED=7"}),
            (std::vector<std::string>{"B=2", "VERNA_LIFT_RESTARTED=1", "VERNA_LIFT_RESTARTED_BY=x", "a=1",
                                      "c=3", "verna_lift_restarted=0"}));
}

// What a started probe wrote of itself, one "<key> <value>" per line.
struct ProbeReport {
  std::vector<std::string> lines;

  std::vector<std::string> values(const std::string& key) const {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      // The space belongs to the match, so a key does not pick up longer keys that begin with it.
      // For the key "uid", a line "uid 7 7" gives "7 7".
      if (line.starts_with(key + " ")) {
        found.push_back(line.substr(key.size() + 1));
      }
    }
    return found;
  }
  // Returns whole entries and keeps duplicates, so comparing with a list of one also proves that
  // the variable was set just once. The "=" in the match keeps DISPLAY from finding DISPLAY_EXTRA.
  std::vector<std::string> environment(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& entry : values("env")) {
      if (entry.starts_with(name + "=")) {
        found.push_back(entry);
      }
    }
    return found;
  }
};

// A folder holding a copy of the probe, writable by `owner`, where the started probe reports.
class ProbeFolder {
 public:
  explicit ProbeFolder(std::uint32_t owner, std::uint32_t group) : folder_(root_.path() / "app") {
    ::chmod(root_.path().c_str(), 0755);
    // The scratch directory above was opened to 0755 first, so that another user can pass through
    // it to this folder.
    std::filesystem::create_directory(folder_);
    // Giving the folder to another user needs root; giving it to one's own ids does not. An EXPECT
    // is used because an ASSERT returns from the function, which a constructor does not allow.
    EXPECT_EQ(::chown(folder_.c_str(), owner, group), 0);
    std::filesystem::copy_file(RELAUNCH_PROBE_PROGRAM, program());
    ::chmod(program().c_str(), 0755);
  }

  std::string program() const { return (folder_ / "probe").string(); }
  const std::filesystem::path& folder() const { return folder_; }

  // Waits for the probe's report; empty when none came.
  ProbeReport awaitReport() const {
    const std::filesystem::path report = folder_ / "probe.out";
    // Bounds the wait, so a probe that never reports fails the comparisons instead of hanging the
    // run. The steady clock keeps changes of the system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ProbeReport parsed;
    std::istringstream lines(testing::ReadText(report));
    for (std::string line; std::getline(lines, line);) {
      parsed.lines.push_back(line);
    }
    return parsed;
  }

 private:
  // Declared before folder_ because the constructor's initializer builds folder_ from its path,
  // and members are initialized in the order of declaration.
  testing::ScratchDirectory root_;
  std::filesystem::path folder_;
};

// Close-on-exec keeps this descriptor out of the started program, where the tests expect 0, 1 and
// 2 alone.
platform::OwnedHandle OpenForExec(const std::string& path) {
  return platform::OwnedHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// A caller running sleep as the throwaway user with an environment of its own; killed at the end.
class UserCaller {
 public:
  // The environment is taken by value because execve wants pointers to writable characters; these
  // point into the strings, which therefore must stay unchanged until the fork.
  UserCaller(const testing::ThrowawayUser& user, std::vector<std::string> environment) {
    std::vector<char*> entries;
    for (std::string& entry : environment) {
      entries.push_back(entry.data());
    }
    entries.push_back(nullptr);
    char sleep[] = "sleep";
    char seconds[] = "600";
    char* arguments[] = {sleep, seconds, nullptr};
    // The argument and environment arrays are complete before the fork, so the child has nothing
    // left to allocate.
    pid_ = ::fork();
    if (pid_ == 0) {
      // The order matters: once the user id is given up, the process may no longer change its
      // groups or group id. Setting real, effective and saved ids together leaves no way back to
      // root. If a step fails, the child exits without starting sleep.
      if (::setgroups(0, nullptr) == 0 && ::setresgid(user.gid(), user.gid(), user.gid()) == 0 &&
          ::setresuid(user.uid(), user.uid(), user.uid()) == 0) {
        ::execve("/bin/sleep", arguments, entries.data());
      }
      ::_exit(127);
    }
    pidfd_ = platform::OwnedHandle(testing::OpenPidfd(pid_));
    // The kernel points /proc/PID/exe at the new program before it lays out the new environment, so
    // the caller has started only once its environment reads back as given.
    const std::filesystem::path sleepProgram = std::filesystem::canonical("/bin/sleep");
    const std::string proc = "/proc/" + std::to_string(pid_);
    // The kernel shows each entry followed by a zero byte, hence the extra 1: "DISPLAY=:42" has 11
    // characters and counts as 12.
    const std::size_t environmentBytes = [&] {
      std::size_t bytes = 0;
      for (const std::string& entry : environment) bytes += entry.size() + 1;
      return bytes;
    }();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    // Both conditions must hold to leave the loop before the deadline. The error code keeps an
    // unreadable link from throwing; it just compares unequal and is tried again.
    while ((std::filesystem::read_symlink(proc + "/exe", error) != sleepProgram ||
            testing::ReadFileText(proc + "/environ").size() != environmentBytes) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }
  // The destructor kills and reaps pid_. A copy would do so a second time, when the number may
  // already belong to another process.
  UserCaller(const UserCaller&) = delete;
  UserCaller& operator=(const UserCaller&) = delete;
  ~UserCaller() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  int pidfd() const { return pidfd_.get(); }

 private:
  pid_t pid_ = -1;
  platform::OwnedHandle pidfd_;
};

class CallerTokenLauncherTest : public ::testing::Test {
 protected:
  // Skipping or failing an assertion in SetUp keeps the test body from running, so the bodies can
  // rely on being root and on having the user.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root to start a program as another user";
    }
    ASSERT_TRUE(user_.made());
  }

  testing::ThrowawayUser user_;
};

TEST_F(CallerTokenLauncherTest, StartsTheProgramAsTheCallerWithItsSessionAndNothingOfTheHelper) {
  // Each entry has its own purpose: DISPLAY and LANG must arrive, HOME must give way to the
  // account's own, the marker must turn from 0 to 1, and HELPER_SECRET and DISPLAY_EXTRA must be
  // dropped, the latter although it begins like an accepted name.
  UserCaller caller(user_, {"DISPLAY=:42", "HOME=/elsewhere", "VERNA_LIFT_RESTARTED=0", "HELPER_SECRET=1",
                            "LANG=de_DE.UTF-8", "DISPLAY_EXTRA=no"});
  CallerTokenWindowsLauncher launcher(caller.pidfd(), false);
  ProbeFolder folder(user_.uid(), user_.gid());
  const platform::OwnedHandle executable = OpenForExec(folder.program());
  // A descriptor the helper leaves inheritable must not reach the program.
  const platform::OwnedHandle inheritable(::open("/dev/null", O_RDONLY));
  // An ASSERT, because after a failed launch the wait for a report would run to its full minute.
  ASSERT_EQ(ErrorMessage<WindowsRelaunchError>([&] { launcher.launch(folder.program(), executable.get()); }),
            kNoError);
  const ProbeReport report = folder.awaitReport();
  const std::string uid = std::to_string(user_.uid());
  const std::string gid = std::to_string(user_.gid());
  EXPECT_EQ(report.values("uid"), std::vector<std::string>{uid + " " + uid});
  EXPECT_EQ(report.values("gid"), std::vector<std::string>{gid + " " + gid});
  EXPECT_TRUE(report.values("group").empty());
  EXPECT_EQ(report.values("cwd"), std::vector<std::string>{folder.folder().string()});
  EXPECT_EQ(report.values("arg"), std::vector<std::string>{folder.program()});
  // Neither the opened executable nor the inheritable /dev/null descriptor may show up here.
  EXPECT_EQ(report.values("fd"), (std::vector<std::string>{"0", "1", "2"}));
  // The program must not be left as a direct child of the process that launched it.
  EXPECT_NE(report.values("parent"), std::vector<std::string>{std::to_string(::getpid())});
  EXPECT_EQ(report.environment("HOME"), std::vector<std::string>{"HOME=" + user_.home().string()});
  EXPECT_EQ(report.environment("USER"), std::vector<std::string>{"USER=" + user_.name()});
  EXPECT_EQ(report.environment("DISPLAY"), std::vector<std::string>{"DISPLAY=:42"});
  EXPECT_EQ(report.environment("LANG"), std::vector<std::string>{"LANG=de_DE.UTF-8"});
  // The caller's environment has no PATH, so this value comes from the launcher.
  EXPECT_EQ(report.environment("PATH"), std::vector<std::string>{"PATH=/usr/local/bin:/usr/bin:/bin"});
  EXPECT_EQ(report.environment("VERNA_LIFT_RESTARTED"), std::vector<std::string>{"VERNA_LIFT_RESTARTED=1"});
  EXPECT_TRUE(report.environment("HELPER_SECRET").empty());
  EXPECT_TRUE(report.environment("DISPLAY_EXTRA").empty());
}

TEST_F(CallerTokenLauncherTest, RefusesAnInvalidPathAndAFileThatCannotRun) {
  UserCaller caller(user_, {"DISPLAY=:42"});
  CallerTokenWindowsLauncher launcher(caller.pidfd(), false);
  ProbeFolder folder(user_.uid(), user_.gid());
  const platform::OwnedHandle executable = OpenForExec(folder.program());
  // A relative path, a path ending in a slash and an empty one. The descriptor is that of a
  // runnable program in each case, so the path alone brings the refusal.
  for (const std::string& path : {std::string("probe"), folder.folder().string() + "/", std::string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { launcher.launch(path, executable.get()); }),
              relaunch_message::kCallerPathInvalid);
  }
  const std::string text = (folder.folder() / "notes").string();
  testing::WriteText(text, "not a program\n");
  ::chmod(text.c_str(), 0644);
  const platform::OwnedHandle notes = OpenForExec(text);
  // Here the path is well formed and the file opens, so the failure comes when the program is to
  // be started, and it still has to reach the launcher as an error.
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { launcher.launch(text, notes.get()); }),
            relaunch_message::kCallerLaunchFailed);
}

TEST_F(CallerTokenLauncherTest, ReportsTheTokenFailureOnlyForAPortablePolicy) {
  for (const bool portable : {true, false}) {
    SCOPED_TRACE(portable);
    // A new sink for each pass, so the count starts from zero and an event of the portable pass
    // cannot leak into the other.
    testing::RecordingEventSink events;
    EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { CallerTokenWindowsLauncher(-1, portable); }),
              relaunch_message::kTokenSourceUnavailable);
    EXPECT_EQ(events.events.size(), portable ? 1U : 0U);
    // A failed EXPECT does not end the test, so the list is checked again before front(), which
    // needs an element.
    if (portable && !events.events.empty()) {
      EXPECT_EQ(events.events.front().id, 1038U);
    }
  }
  // A caller that has exited leaves nothing to capture.
  platform::OwnedHandle gone;
  {
    UserCaller caller(user_, {});
    // Duplicated because the caller closes its own pidfd when the block ends. By then its
    // destructor has also killed and reaped the process, so this descriptor is valid but refers to
    // a process that is gone. That gives another message than the -1 above.
    gone = platform::OwnedHandle(::dup(caller.pidfd()));
  }
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { CallerTokenWindowsLauncher(gone.get(), false); }),
            relaunch_message::kTokenCannotBeOpened);
}

TEST(CreateProcessLauncher, StartsTheProgramAsTheHelperWithItsEnvironmentMarked) {
  // Uses the current ids, so this test runs without root.
  ProbeFolder folder(::getuid(), ::getgid());
  const platform::OwnedHandle executable = OpenForExec(folder.program());
  const platform::OwnedHandle inheritable(::open("/dev/null", O_RDONLY));
  ::setenv("VERNA_LIFT_RESTARTED", "0", 1);
  ::setenv("verna_lift_restarted", "0", 1);
  CreateProcessWindowsLauncher launcher;
  // The message is kept and asserted after both variables are unset again; an ASSERT at this point
  // could leave the test early and pass the variables on to later tests.
  const std::string error =
      ErrorMessage<WindowsRelaunchError>([&] { launcher.launch(folder.program(), executable.get()); });
  ::unsetenv("VERNA_LIFT_RESTARTED");
  ::unsetenv("verna_lift_restarted");
  ASSERT_EQ(error, kNoError);
  const ProbeReport report = folder.awaitReport();
  const std::string uid = std::to_string(::getuid());
  EXPECT_EQ(report.values("uid"), std::vector<std::string>{uid + " " + uid});
  EXPECT_EQ(report.values("arg"), std::vector<std::string>{folder.program()});
  EXPECT_EQ(report.values("fd"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(report.values("cwd"), std::vector<std::string>{folder.folder().string()});
  EXPECT_EQ(report.environment("VERNA_LIFT_RESTARTED"), std::vector<std::string>{"VERNA_LIFT_RESTARTED=1"});
  // Names are compared with letter case, so the lower-case variable arrives as it was set.
  EXPECT_EQ(report.environment("verna_lift_restarted"), std::vector<std::string>{"verna_lift_restarted=0"});
  // This launcher hands on the process's own PATH, so there is one entry if it is set and none
  // otherwise.
  EXPECT_EQ(report.environment("PATH").size(), ::getenv("PATH") != nullptr ? 1U : 0U);

  const std::string text = (folder.folder() / "notes").string();
  testing::WriteText(text, "not a program\n");
  const platform::OwnedHandle notes = OpenForExec(text);
  // The same failure as with the other launcher, but under this one's own message.
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { launcher.launch(text, notes.get()); }),
            relaunch_message::kPlainLaunchFailed);
}

}  // namespace
}  // namespace hoistwarden::trust
