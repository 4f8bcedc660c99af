// The real application against the real helper: installed by scripts/package below a test system root
// or in a user's home, started as a throwaway user under the test's display and driven through its UI
// script.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "app_update_world.h"

namespace hoistwarden::e2e {
namespace {

// The download and its checks of a release of sanitizer builds take minutes on a busy machine.
constexpr auto kUpdateDeadline = 5 * kScenarioDeadline;

// The lines a program wrote until `last`, a failed action, the end of its output or the deadline.
std::vector<std::string> ReadLinesUntil(Program& program, const std::string& last,
                                        Clock::time_point deadline) {
  std::vector<std::string> lines;
  while (std::optional<std::string> line = program.readLine(deadline)) {
    lines.push_back(*line);
    if (*line == last || line->ends_with(" failed")) {
      break;
    }
  }
  return lines;
}

// Ends a process this test did not start (with SIGTERM, as a session's end would) and waits for it.
bool Terminate(ChildReaper& reaper, pid_t pid) {
  const int pidfd = testing::OpenPidfd(pid);
  if (pidfd < 0) {
    return false;
  }
  ::kill(pid, SIGTERM);
  pollfd ended{pidfd, POLLIN, 0};
  const bool done =
      ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kScenarioDeadline).count())) == 1;
  ::close(pidfd);
  reaper.reap();
  return done;
}

class AppUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << AppUpdateWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
    ASSERT_EQ(world_.runHelper({"--register-endpoint"}), ProcessEnd::Exited(0));
  }

  AppUpdateWorld world_;
};

// The protected installation starts for the user, shows its home and its version, and leaves cleanly.
TEST_F(AppUpdateTest, InstalledApplicationStartsForTheUserAndQuits) {
  Program app(world_.reaper(), world_.appStart("await-home\nprint-version\nquit\n"));
  const std::vector<std::string> lines = ReadLinesUntil(app, "quit ok", Clock::now() + kScenarioDeadline);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"await-home ok", "version Version " GLOWMERE_APP_VERSION, "quit ok"}));
  EXPECT_EQ(app.awaitEnd(), ProcessEnd::Exited(0));
}

// The application finds the release the packaging step published on the local server, verifies its
// index and descriptor, and downloads and verifies its artifact until "Install and restart" is offered.
TEST_F(AppUpdateTest, FindsAndDownloadsThePublishedRelease) {
  ASSERT_TRUE(world_.publishNextRelease());
  Program app(world_.reaper(), world_.appStart("await-home\ncheck\ndownload\nquit\n"));
  const std::vector<std::string> lines = ReadLinesUntil(app, "quit ok", Clock::now() + kUpdateDeadline);
  EXPECT_EQ(lines, (std::vector<std::string>{"await-home ok", "available " GLOWMERE_NEXT_APP_VERSION,
                                             "check ok", "download ok", "quit ok"}));
  EXPECT_EQ(app.awaitEnd(), ProcessEnd::Exited(0));
}

}  // namespace

void PrintTo(AppUpdateWorld::Road road, std::ostream* out) {
  *out << (road == AppUpdateWorld::Road::portable ? "portable" : "protected");
}

namespace {

class AppUpdateRoadTest : public ::testing::TestWithParam<AppUpdateWorld::Road> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << AppUpdateWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
    if (GetParam() == AppUpdateWorld::Road::protectedInstall) {
      ASSERT_EQ(world_.runHelper({"--register-endpoint"}), ProcessEnd::Exited(0));
    }
  }

  void TearDown() override {
    if (HasFailure() && world_.ready()) {
      std::cout << "The helper's events:\n" << testing::ReadText(world_.eventLogPath());
    }
  }

  AppUpdateWorld world_{GetParam()};
};

// "Install and restart" as a user runs it: the application hands the stage to its helper (through
// pkexec for a protected installation) and exits; the helper swaps the tree and starts the new build
// once, which resolves the install and then reports the new version; nothing of the update is left.
TEST_P(AppUpdateRoadTest, InstallAndRestartStartsTheNewBuildOnce) {
  ASSERT_TRUE(world_.publishNextRelease());
  {
    Program app(world_.reaper(), world_.appStart("await-home\ncheck\ndownload\ninstall\n"));
    const std::vector<std::string> lines = ReadLinesUntil(app, "install ok", Clock::now() + kUpdateDeadline);
    EXPECT_EQ(lines, (std::vector<std::string>{"await-home ok", "available " GLOWMERE_NEXT_APP_VERSION,
                                               "check ok", "download ok", "install ok"}));
    EXPECT_EQ(app.awaitEnd(), ProcessEnd::Exited(0));
  }
  std::vector<pid_t> restarted;
  ASSERT_TRUE(WaitFor([&] { return !(restarted = world_.restartedApps()).empty(); },
                      Clock::now() + kScenarioDeadline));
  EXPECT_EQ(restarted.size(), 1U);
  EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(world_.pendingInstallMarker()); },
                      Clock::now() + kScenarioDeadline));
  ASSERT_TRUE(Terminate(world_.reaper(), restarted.front()));
  EXPECT_TRUE(world_.restartedApps().empty());
  EXPECT_TRUE(std::filesystem::is_empty(world_.temporaryFolder()));

  Program again(world_.reaper(), world_.appStart("await-home\nprint-version\nquit\n"));
  EXPECT_EQ(
      ReadLinesUntil(again, "quit ok", Clock::now() + kScenarioDeadline),
      (std::vector<std::string>{"await-home ok", "version Version " GLOWMERE_NEXT_APP_VERSION, "quit ok"}));
  EXPECT_EQ(again.awaitEnd(), ProcessEnd::Exited(0));
}

INSTANTIATE_TEST_SUITE_P(Roads, AppUpdateRoadTest,
                         ::testing::Values(AppUpdateWorld::Road::protectedInstall,
                                           AppUpdateWorld::Road::portable),
                         [](const ::testing::TestParamInfo<AppUpdateWorld::Road>& info) {
                           return info.param == AppUpdateWorld::Road::portable ? "Portable" : "Protected";
                         });

}  // namespace
}  // namespace hoistwarden::e2e
