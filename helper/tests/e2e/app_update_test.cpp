// The real application against the real helper: installed by scripts/package below a test system root
// or in a user's home, started as a throwaway user under the test's display and driven through its UI
// script.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app_update_world.h"
#include "helper_event_sequences.h"

namespace hoistwarden::e2e {
namespace {

// The download and its checks of a release of sanitizer builds take minutes on a busy machine.
constexpr auto kUpdateDeadline = 5 * kScenarioDeadline;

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
// index and descriptor, and downloads and verifies its artifact until "Restart now" is offered.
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

// Runs "Restart now" of the published release as a user would, with `environment` added to
// the application's (and so to the helper's); returns the script's lines and how the application ended.
std::pair<std::vector<std::string>, std::optional<ProcessEnd>> InstallNextRelease(
    AppUpdateWorld& world, const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  Program app(world.reaper(), world.appStart("await-home\ncheck\ndownload\ninstall\n", environment));
  std::vector<std::string> lines = ReadLinesUntil(app, "install ok", Clock::now() + kUpdateDeadline);
  return {std::move(lines), app.awaitEnd()};
}

const std::vector<std::string> kInstalled = {"await-home ok", "available " GLOWMERE_NEXT_APP_VERSION,
                                             "check ok", "download ok", "install ok"};

class AppUpdateRoadTest : public ::testing::Test {
 protected:
  explicit AppUpdateRoadTest(AppUpdateWorld::Road road) : world_(road) {}

  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << AppUpdateWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
    if (portable()) {
      return;
    }
    ASSERT_EQ(world_.runHelper({"--register-endpoint"}), ProcessEnd::Exited(0));
  }

  void TearDown() override {
    if (HasFailure() && world_.ready()) {
      std::cout << "The helper's events:\n" << testing::ReadText(world_.eventLogPath());
    }
  }

  bool portable() const { return world_.road() == AppUpdateWorld::Road::portable; }

  // The events of the road's install up to the application's exit, followed by `events`.
  std::vector<std::uint32_t> afterCallerExit(const std::vector<std::uint32_t>& events) const {
    return FollowedBy(portable() ? kPortableUntilCallerExit : kProtectedUntilCallerExit, events);
  }

  // Lets the restarted build (if any) resolve its pending install, ends it as a session's end would,
  // and waits for the helpers to end; nothing else was restarted by then.
  void endRestartedBuild(const std::vector<pid_t>& restarted) {
    if (!restarted.empty()) {
      EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(world_.pendingInstallMarker()); },
                          Clock::now() + kScenarioDeadline));
    }
    for (const pid_t pid : restarted) {
      EXPECT_TRUE(Terminate(world_.reaper(), pid));
    }
    ASSERT_TRUE(world_.awaitHelpersEnded());
    EXPECT_TRUE(world_.restartedApps().empty());
  }

  // The installation holds exactly the published release's tree, and its next start reports the new
  // version; nothing of the update is left in the user's temporary folder or the pending-install marker.
  void expectTheNewReleaseInstalled() {
    EXPECT_EQ(AppUpdateWorld::TreeOf(world_.target()), AppUpdateWorld::TreeOf(world_.nextTree()));
    Program again(world_.reaper(), world_.appStart("await-home\nawait-startup\nprint-version\nquit\n"));
    EXPECT_EQ(ReadLinesUntil(again, "quit ok", Clock::now() + kScenarioDeadline),
              (std::vector<std::string>{"await-home ok", "await-startup ok",
                                        "version Version " GLOWMERE_NEXT_APP_VERSION, "quit ok"}));
    EXPECT_EQ(again.awaitEnd(), ProcessEnd::Exited(0));
    EXPECT_FALSE(std::filesystem::exists(world_.pendingInstallMarker()));
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(world_.temporaryFolder())) {
      left += entry.path().filename().string() + ' ';
    }
    EXPECT_EQ(left, "") << "left in the temporary folder";
  }

  AppUpdateWorld world_;
};

class AppUpdateOnARoad : public AppUpdateRoadTest,
                         public ::testing::WithParamInterface<AppUpdateWorld::Road> {
 protected:
  AppUpdateOnARoad() : AppUpdateRoadTest(GetParam()) {}
};

// "Restart now" as a user runs it: the application hands the stage to its helper (through
// pkexec for a protected installation) and exits; the helper swaps the tree and starts the new build
// once, which resolves the install; nothing of the update is left.
TEST_P(AppUpdateOnARoad, RestartNowStartsTheNewBuildOnce) {
  ASSERT_TRUE(world_.publishNextRelease());
  const auto [lines, end] = InstallNextRelease(world_);
  EXPECT_EQ(lines, kInstalled);
  EXPECT_EQ(end, ProcessEnd::Exited(0));
  std::vector<pid_t> restarted;
  ASSERT_TRUE(WaitFor([&] { return !(restarted = world_.restartedApps()).empty(); },
                      Clock::now() + kScenarioDeadline));
  EXPECT_EQ(restarted.size(), 1U);
  endRestartedBuild(restarted);
  // The restarted build is the pending install's target: it resolves the install without asking the
  // helper (which would take an elevation prompt on the protected road).
  EXPECT_EQ(world_.events(), afterCallerExit(kCommittedAfterCallerExit));
  expectTheNewReleaseInstalled();
}

INSTANTIATE_TEST_SUITE_P(Roads, AppUpdateOnARoad,
                         ::testing::Values(AppUpdateWorld::Road::protectedInstall,
                                           AppUpdateWorld::Road::portable),
                         [](const ::testing::TestParamInfo<AppUpdateWorld::Road>& info) {
                           return info.param == AppUpdateWorld::Road::portable ? "Portable" : "Protected";
                         });

// The helper killed at a checkpoint of the swap, after the application exited.
struct CrashRow {
  AppUpdateWorld::Road road;
  const char* checkpoint;
  // How often the new build is started before the recovery tasks run.
  std::size_t starts;
};

void PrintTo(const CrashRow& row, std::ostream* out) {
  *out << (row.road == AppUpdateWorld::Road::portable ? "portable " : "protected ") << row.checkpoint;
}

class AppUpdateCrash : public AppUpdateRoadTest, public ::testing::WithParamInterface<CrashRow> {
 protected:
  AppUpdateCrash() : AppUpdateRoadTest(GetParam().road) {}
};

// The commit was accepted before the crash, so the recovery host the helper started finishes it
// forward; the road's recovery tasks then find nothing left to do. The installation ends as exactly
// the new release, which was started once at most.
TEST_P(AppUpdateCrash, EndsAsTheNewReleaseStartedOnceAtMost) {
  const CrashRow& row = GetParam();
  ASSERT_TRUE(world_.publishNextRelease());
  const auto [lines, end] = InstallNextRelease(world_, {{"HOISTWARDEN_TEST_CRASH_AT", row.checkpoint}});
  EXPECT_EQ(lines, kInstalled);
  EXPECT_EQ(end, ProcessEnd::Exited(0));
  std::vector<pid_t> restarted;
  if (row.starts > 0) {
    ASSERT_TRUE(WaitFor([&] { return !(restarted = world_.restartedApps()).empty(); },
                        Clock::now() + kScenarioDeadline));
    EXPECT_EQ(restarted.size(), row.starts);
  }
  endRestartedBuild(restarted);
  EXPECT_EQ(world_.runRecoveryTasks(), ProcessEnd::Exited(0));
  ASSERT_TRUE(world_.awaitHelpersEnded());
  EXPECT_TRUE(world_.restartedApps().empty()) << "the recovery tasks start the new build again";
  expectTheNewReleaseInstalled();
}

const CrashRow kCrashRows[] = {
    {AppUpdateWorld::Road::protectedInstall, "backupCreated", 1},
    {AppUpdateWorld::Road::protectedInstall, "targetActivated", 1},
    {AppUpdateWorld::Road::protectedInstall, "claimConsumed", 0},
    {AppUpdateWorld::Road::portable, "backupCreated", 1},
    {AppUpdateWorld::Road::portable, "targetActivated", 1},
    {AppUpdateWorld::Road::portable, "claimConsumed", 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, AppUpdateCrash, ::testing::ValuesIn(kCrashRows),
                         [](const ::testing::TestParamInfo<CrashRow>& info) {
                           return std::string(info.param.road == AppUpdateWorld::Road::portable
                                                  ? "Portable"
                                                  : "Protected") +
                                  "KilledAt" + info.param.checkpoint;
                         });

// Refused updates: the application shows the update dialog's failure text and the installation stays
// the old release.
class AppUpdateRefusal : public AppUpdateRoadTest {
 protected:
  AppUpdateRefusal() : AppUpdateRoadTest(AppUpdateWorld::Road::protectedInstall) {}

  void SetUp() override {
    AppUpdateRoadTest::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) {
      installed_ = AppUpdateWorld::TreeOf(world_.target());
    }
  }

  // Runs `actions` to the first failed one and checks what the user saw and what is left.
  void expectRefused(const std::string& actions, const std::vector<std::string>& lines) {
    Program app(world_.reaper(), world_.appStart(actions));
    EXPECT_EQ(ReadLinesUntil(app, "", Clock::now() + kUpdateDeadline), lines);
    EXPECT_EQ(app.awaitEnd(), ProcessEnd::Exited(0));
    expectNothingChanged();
  }

  // The installation is unchanged, nothing was restarted, and the temporary folder holds `left`.
  void expectNothingChanged(std::size_t left = 0) {
    EXPECT_EQ(AppUpdateWorld::TreeOf(world_.target()), installed_);
    const auto entries = std::filesystem::directory_iterator(world_.temporaryFolder());
    EXPECT_EQ(static_cast<std::size_t>(std::distance(begin(entries), end(entries))), left);
    EXPECT_TRUE(world_.restartedApps().empty());
  }

  std::map<std::string, std::string> installed_;
};

TEST_F(AppUpdateRefusal, ADescriptorSignedByAnUnknownKeyIsNotOffered) {
  // The index is signed with the same unknown key, so the check stops there.
  ASSERT_TRUE(world_.publishNextRelease(AppUpdateWorld::kUnknownReleaseKey));
  expectRefused("await-home\ncheck\n",
                {"await-home ok", "error FormatException: app-archive.json signature verification failed.",
                 "check failed"});
}

// The index is the publisher's and names the release; only the descriptor's own check can refuse it.
TEST_F(AppUpdateRefusal, ADescriptorSignedByAnUnknownKeyUnderTheTrustedIndexIsNotOffered) {
  ASSERT_TRUE(
      world_.publishNextRelease(AppUpdateWorld::kTrustedReleaseKey, 0, AppUpdateWorld::kUnknownReleaseKey));
  expectRefused(
      "await-home\ncheck\n",
      {"await-home ok", "error Bad state: release.json signature verification failed.", "check failed"});
}

TEST_F(AppUpdateRefusal, ATamperedArtifactIsNotStaged) {
  ASSERT_TRUE(world_.publishNextRelease());
  const auto sha256 = [](const std::string& bytes) {
    return core::Sha256Hex<std::runtime_error>(bytes, core::Sha256FailureMessages::Uniform("sha256"));
  };
  std::string expected;
  std::string got;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world_.releaseFolder())) {
    if (entry.path().extension() == ".zip") {
      ASSERT_TRUE(expected.empty());
      std::string archive = testing::ReadText(entry.path());
      expected = sha256(archive);
      archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x01);
      got = sha256(archive);
      testing::WriteText(entry.path(), archive);
    }
  }
  ASSERT_FALSE(expected.empty());
  Program app(world_.reaper(), world_.appStart("await-home\ncheck\ndownload\n"));
  const std::vector<std::string> lines = ReadLinesUntil(app, "", Clock::now() + kUpdateDeadline);
  ASSERT_EQ(lines.size(), 5U) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{"await-home ok", "available " GLOWMERE_NEXT_APP_VERSION, "check ok"}));
  // The failure names the stage's file after the digests.
  EXPECT_TRUE(lines[3].starts_with("error FileSystemException: Artifact SHA-256 mismatch: expected " +
                                   expected + ", got " + got + ", path = '"))
      << lines[3];
  EXPECT_EQ(lines[4], "download failed");
  EXPECT_EQ(app.awaitEnd(), ProcessEnd::Exited(0));
  expectNothingChanged();
}

// A file planted in the stage after its provenance marker was written: the application hands the stage
// over (its own checks hold the marker, not the inventory), and the helper refuses it before it
// answers. The stage and the pending-install marker stay: a stage that no longer matches its marker is
// never deleted, and the next start resolves the marker.
TEST_F(AppUpdateRefusal, AStageChangedAfterItsMarkerIsNotInstalled) {
  ASSERT_TRUE(world_.publishNextRelease());
  Program app(world_.reaper(),
              world_.appStart("await-home\ncheck\ndownload\nawait-input\ninstall\n", {}, true));
  EXPECT_EQ(ReadLinesUntil(app, "download ok", Clock::now() + kUpdateDeadline),
            (std::vector<std::string>{"await-home ok", "available " GLOWMERE_NEXT_APP_VERSION, "check ok",
                                      "download ok"}));
  std::filesystem::path stage;
  for (const auto& entry : std::filesystem::directory_iterator(world_.temporaryFolder())) {
    stage = entry.path();
  }
  ASSERT_FALSE(stage.empty());
  testing::WriteText(stage / "planted", "not of the release");
  app.closeInput();
  EXPECT_EQ(
      ReadLinesUntil(app, "", Clock::now() + kUpdateDeadline),
      (std::vector<std::string>{"await-input ok",
                                "error Platform error helperExited: The install helper exited with code 5 "
                                "before it answered. (details: {\"exitCode\":5})",
                                "install failed"}));
  EXPECT_EQ(app.awaitEnd(), ProcessEnd::Exited(0));
  EXPECT_EQ(world_.events(), (std::vector<std::uint32_t>{1000, 1003, 1050, 1047}));
  EXPECT_TRUE(std::filesystem::exists(stage / "planted"));
  EXPECT_TRUE(std::filesystem::exists(world_.pendingInstallMarker()));
  expectNothingChanged(1);
}

// The next start after that refusal asks the helper about the transaction, whose answer is final, and
// clears the pending-install marker; the changed stage stays as it is, and a new check stages the next
// release in a new folder and installs it.
TEST_F(AppUpdateRefusal, TheNextStartAfterAChangedStageInstallsTheNextRelease) {
  ASSERT_TRUE(world_.publishNextRelease());
  std::filesystem::path changed;
  {
    Program app(world_.reaper(),
                world_.appStart("await-home\ncheck\ndownload\nawait-input\ninstall\n", {}, true));
    ASSERT_EQ(ReadLinesUntil(app, "download ok", Clock::now() + kUpdateDeadline).size(), 4U);
    for (const auto& entry : std::filesystem::directory_iterator(world_.temporaryFolder())) {
      changed = entry.path();
    }
    ASSERT_FALSE(changed.empty());
    testing::WriteText(changed / "planted", "not of the release");
    app.closeInput();
    EXPECT_EQ(ReadLinesUntil(app, "", Clock::now() + kUpdateDeadline).back(), "install failed");
    EXPECT_EQ(app.awaitEnd(), ProcessEnd::Exited(0));
  }
  ASSERT_TRUE(std::filesystem::exists(world_.pendingInstallMarker()));

  Program app(world_.reaper(), world_.appStart("await-home\nawait-startup\ncheck\ndownload\ninstall\n"));
  EXPECT_EQ(
      ReadLinesUntil(app, "install ok", Clock::now() + kUpdateDeadline),
      (std::vector<std::string>{"await-home ok", "await-startup ok", "available " GLOWMERE_NEXT_APP_VERSION,
                                "check ok", "download ok", "install ok"}));
  EXPECT_EQ(app.awaitEnd(), ProcessEnd::Exited(0));
  std::vector<pid_t> restarted;
  ASSERT_TRUE(WaitFor([&] { return !(restarted = world_.restartedApps()).empty(); },
                      Clock::now() + kScenarioDeadline));
  endRestartedBuild(restarted);
  EXPECT_EQ(AppUpdateWorld::TreeOf(world_.target()), AppUpdateWorld::TreeOf(world_.nextTree()));
  EXPECT_FALSE(std::filesystem::exists(world_.pendingInstallMarker()));
  EXPECT_TRUE(std::filesystem::exists(changed / "planted"));
}

}  // namespace
}  // namespace hoistwarden::e2e
