// The real application against the real helper: installed by scripts/package below a test system
// root, started as a throwaway user under the test's display and driven through its UI script.

#include <gtest/gtest.h>
#include <unistd.h>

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
}  // namespace hoistwarden::e2e
