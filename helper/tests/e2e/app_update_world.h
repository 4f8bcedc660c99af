#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "scenario_processes.h"
#include "throwaway_user.h"
#include "trust/signing_world.h"

namespace hoistwarden::e2e {

// The real application, installed by scripts/package from this build below a test system root
// (root-owned, signed by the test publisher, its helper's endpoint registered), and a throwaway user
// who runs it under the test's display, driven by a script of UI actions.
class AppUpdateWorld {
 public:
  static constexpr const char* kSkipMessage =
      "needs root to own a test root, install the application and create users";

  AppUpdateWorld() {
    if (::geteuid() != 0 || !signing_.ready() || !user_.made()) {
      return;
    }
    std::filesystem::create_directories(installRoots());
    for (std::filesystem::path step = installRoots(); step != root(); step = step.parent_path()) {
      ::chmod(step.c_str(), 0755);
    }
    std::filesystem::create_directories(temporaryFolder());
    ::chown(temporaryFolder().c_str(), user_.uid(), user_.gid());
    ready_ = testing::RunProgram("/bin/bash",
                                 {GLOWMERE_SOURCE_DIR "/scripts/package", "--build", GLOWMERE_BINARY_DIR,
                                  "--tree", target().string(), "--signing-keys", signing_.keys().string(),
                                  "--publisher", testing::kPublisher, "--release-key",
                                  GLOWMERE_SOURCE_DIR "/testdata/package/release_test_key.b64",
                                  "--install-roots", installRoots().string()}) == 0;
  }

  bool ready() const { return ready_; }
  const std::filesystem::path& root() const { return signing_.systemRoot(); }
  std::filesystem::path installRoots() const { return root() / "opt"; }
  std::filesystem::path target() const { return installRoots() / "Glowmere"; }
  ChildReaper& reaper() { return reaper_; }
  // The application's temporary folder (its TMPDIR), removed with the user: its stages and check
  // folders go there.
  std::filesystem::path temporaryFolder() const { return user_.home() / "tmp"; }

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

 private:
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
                                       GLOWMERE_SOURCE_DIR "/testdata/package/release_test_key.b64",
                                       "--install-roots",
                                       installRoots().string()};
    arguments.insert(arguments.end(), release.begin(), release.end());
    return testing::RunProgram("/bin/bash", std::move(arguments)) == 0;
  }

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
