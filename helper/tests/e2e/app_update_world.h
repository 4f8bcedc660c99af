#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "scenario_processes.h"
#include "throwaway_user.h"
#include "trust/signing_world.h"

namespace hoistwarden::e2e {

// The real application, installed by scripts/package from this build (signed by the test publisher)
// below a test system root, and a throwaway user who runs it under the test's display, driven by a
// script of UI actions. A protected installation is root's, below the test root; a portable one is
// the user's, in the user's home.
class AppUpdateWorld {
 public:
  enum class Road { protectedInstall, portable };
  static constexpr const char* kSkipMessage =
      "needs root to own a test root, install the application and create users";

  explicit AppUpdateWorld(Road road = Road::protectedInstall) : road_(road) {
    if (::geteuid() != 0 || !signing_.ready() || !user_.made()) {
      return;
    }
    std::filesystem::create_directories(installRoots());
    if (road == Road::protectedInstall) {
      for (std::filesystem::path step = installRoots(); step != root(); step = step.parent_path()) {
        ::chmod(step.c_str(), 0755);
      }
    }
    std::filesystem::create_directories(temporaryFolder());
    std::filesystem::create_directories(user_.home() / ".local/share");
    ready_ = package(target(), {});
    // The helper's events, from a portable helper (the user's) too.
    testing::WriteText(eventLogPath(), "");
    ::chown(eventLogPath().c_str(), user_.uid(), user_.gid());
    if (road == Road::portable) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(user_.home())) {
        ::lchown(entry.path().c_str(), user_.uid(), user_.gid());
      }
    } else {
      ready_ = ready_ && installElevationProgram();
      ::chown(temporaryFolder().c_str(), user_.uid(), user_.gid());
      ::chown((user_.home() / ".local").c_str(), user_.uid(), user_.gid());
      ::chown((user_.home() / ".local/share").c_str(), user_.uid(), user_.gid());
    }
  }

  bool ready() const { return ready_; }
  const std::filesystem::path& root() const { return signing_.systemRoot(); }
  const testing::ThrowawayUser& user() const { return user_; }
  std::filesystem::path installRoots() const {
    return road_ == Road::portable ? user_.home() / "Apps" : root() / "opt";
  }
  std::filesystem::path target() const { return installRoots() / "Glowmere"; }
  ChildReaper& reaper() { return reaper_; }
  // The events the helpers logged, one a line.
  std::filesystem::path eventLogPath() const { return root() / "events.log"; }
  // The application's temporary folder (its TMPDIR): its stages and check folders go there.
  std::filesystem::path temporaryFolder() const { return user_.home() / "tmp"; }
  // The pending-install marker the application keeps in its data folder.
  std::filesystem::path pendingInstallMarker() const {
    return user_.home() / ".local/share/Brightfold Inc/Glowmere/verna_lift/pending-install-stable.json";
  }

  // Serves the release folder on the test HTTP server and writes into it the release of this build's
  // next version (the application reporting GLOWMERE_NEXT_APP_VERSION); false when the server or the
  // packaging failed.
  bool publishNextRelease() {
    const std::filesystem::path folder = root() / "release";
    std::filesystem::create_directories(folder);
    server_.emplace(reaper_,
                    ProgramStart{{UPDATE_TEST_HTTP_SERVER_PROGRAM, folder.string()}, std::nullopt, {}, true});
    const std::optional<std::string> port = server_->readLine(Clock::now() + kScenarioDeadline);
    if (!port) {
      return false;
    }
    baseUrl_ = "http://127.0.0.1:" + *port;
    return package(root() / "tree-next",
                   {"--app", GLOWMERE_BINARY_DIR "/app/next/glowmere-app", "--version",
                    GLOWMERE_NEXT_APP_VERSION, "--build-number", GLOWMERE_NEXT_APP_BUILD_NUMBER, "--base-url",
                    baseUrl_, "--release", folder.string()});
  }
  // The address of the published index.
  std::string indexUrl() const { return baseUrl_ + "/app-archive.json"; }

  // Runs the installed helper as root with `arguments` and returns how it ended.
  std::optional<ProcessEnd> runHelper(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), (target() / "hoistwarden").string());
    Program program(reaper_, {std::move(arguments), std::nullopt, {}, false});
    return program.awaitEnd();
  }

  // Starts the installed application as the user with "--ui-script" and the script `actions`, and
  // with "--release-index" and the published index once a release is published.
  ProgramStart appStart(const std::string& actions) const {
    const std::filesystem::path script = user_.home() / "ui-script.txt";
    testing::WriteText(script, actions);
    ::chown(script.c_str(), user_.uid(), user_.gid());
    std::vector<std::string> arguments{(target() / "glowmere-app").string(), "--ui-script", script.string()};
    if (!baseUrl_.empty()) {
      arguments.insert(arguments.end(), {"--release-index", indexUrl()});
    }
    return {std::move(arguments),
            std::make_pair(user_.uid(), user_.gid()),
            {{"HOME", user_.home().string()},
             {"XDG_RUNTIME_DIR", user_.runtimeDirectory().string()},
             {"TMPDIR", temporaryFolder().string()}},
            true};
  }

  // The processes of the installed application's program that the helper started (with
  // VERNA_LIFT_RESTARTED in their environment).
  std::vector<pid_t> restartedApps() const {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      std::error_code error;
      if (std::filesystem::read_symlink(entry.path() / "exe", error) != target() / "glowmere-app") {
        continue;
      }
      std::ifstream environment(entry.path() / "environ", std::ios::binary);
      const std::string variables{std::istreambuf_iterator<char>(environment), {}};
      if (variables.find(std::string("VERNA_LIFT_RESTARTED=1") + '\0') != std::string::npos) {
        found.push_back(static_cast<pid_t>(std::stoi(name)));
      }
    }
    return found;
  }

 private:
  // The test's pkexec, set-user-ID root where a test build of the application looks for pkexec.
  bool installElevationProgram() const {
    const std::filesystem::path program = root() / "usr/bin/pkexec";
    std::filesystem::create_directories(program.parent_path());
    for (std::filesystem::path step = program.parent_path(); step != root(); step = step.parent_path()) {
      ::chmod(step.c_str(), 0755);
    }
    std::error_code error;
    std::filesystem::copy_file(VERNA_LIFT_TEST_ELEVATE_PROGRAM, program, error);
    return !error && ::chown(program.c_str(), 0, 0) == 0 && ::chmod(program.c_str(), 04755) == 0;
  }

  // scripts/package of this build into `tree`, with `release` options.
  bool package(const std::filesystem::path& tree, std::vector<std::string> release) const {
    std::vector<std::string> arguments{GLOWMERE_SOURCE_DIR "/scripts/package",
                                       "--build",
                                       GLOWMERE_BINARY_DIR,
                                       "--tree",
                                       tree.string(),
                                       "--signing-keys",
                                       signing_.keys().string(),
                                       "--publisher",
                                       testing::kPublisher,
                                       "--release-key",
                                       GLOWMERE_SOURCE_DIR "/testdata/package/release_test_key.b64"};
    if (road_ == Road::portable) {
      arguments.push_back("--portable");
    } else {
      arguments.insert(arguments.end(), {"--install-roots", installRoots().string()});
    }
    arguments.insert(arguments.end(), release.begin(), release.end());
    return testing::RunProgram("/bin/bash", std::move(arguments)) == 0;
  }

  Road road_;
  testing::SigningWorld signing_;
  testing::ThrowawayUser user_;
  ChildReaper reaper_;
  std::optional<Program> server_;
  std::string baseUrl_;
  bool ready_ = false;
};

// The lines a program wrote until its output ended or the deadline passed.
inline std::vector<std::string> ReadAllLines(Program& program, Clock::time_point deadline) {
  std::vector<std::string> lines;
  while (std::optional<std::string> line = program.readLine(deadline)) {
    lines.push_back(*line);
  }
  return lines;
}

}  // namespace hoistwarden::e2e
