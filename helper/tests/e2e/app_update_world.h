#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "core/sha256_hasher.h"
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
  static constexpr const char* kTrustedReleaseKey =
      GLOWMERE_SOURCE_DIR "/testdata/package/release_test_key.b64";
  static constexpr const char* kUnknownReleaseKey =
      GLOWMERE_SOURCE_DIR "/testdata/package/unknown_release_key.b64";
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
      ::chown((user_.home() / ".local").c_str(), user_.uid(), user_.gid());
      ::chown((user_.home() / ".local/share").c_str(), user_.uid(), user_.gid());
    }
  }

  bool ready() const { return ready_; }
  Road road() const { return road_; }
  const std::filesystem::path& root() const { return signing_.systemRoot(); }
  const testing::ThrowawayUser& user() const { return user_; }
  std::filesystem::path installRoots() const {
    return road_ == Road::portable ? user_.home() / "Apps" : root() / "opt";
  }
  std::filesystem::path target() const { return installRoots() / "Glowmere"; }
  ChildReaper& reaper() { return reaper_; }
  // The events the helpers logged, one a line.
  std::filesystem::path eventLogPath() const { return root() / "events.log"; }
  // The application's temporary folder, the user's own below the runtime folder: its stages and check
  // folders go there.
  std::filesystem::path temporaryFolder() const { return user_.runtimeDirectory() / "glowmere"; }
  // The pending-install marker the application keeps in its data folder.
  std::filesystem::path pendingInstallMarker() const {
    return user_.home() / ".local/share/Brightfold Inc/Glowmere/verna_lift/pending-install-stable.json";
  }

  // Serves the release folder on the test HTTP server and writes into it the release of this build's
  // next version (the application reporting GLOWMERE_NEXT_APP_VERSION): its index signed with the
  // release key file `indexKey` (the key the build trusts by default), its descriptor with
  // `descriptorKey` (the index's key when empty); with `fillerBytes`, the tree gets a file "filler.bin"
  // of that many random (incompressible) bytes before its release is written. False when the server or
  // the packaging failed.
  bool publishNextRelease(const std::string& indexKey = kTrustedReleaseKey, std::size_t fillerBytes = 0,
                          const std::string& descriptorKey = {}) {
    const std::filesystem::path folder = releaseFolder();
    std::filesystem::create_directories(folder);
    server_.emplace(reaper_,
                    ProgramStart{{UPDATE_TEST_HTTP_SERVER_PROGRAM, folder.string()}, std::nullopt, {}, true});
    const std::optional<std::string> port = server_->readLine(Clock::now() + kScenarioDeadline);
    if (!port) {
      return false;
    }
    baseUrl_ = "http://127.0.0.1:" + *port;
    // Laid out first (scripts/package checks the application trusts the key it is given), then filled,
    // then released as scripts/package would release it, with the keys of the scenario.
    if (!package(nextTree(), {"--app", GLOWMERE_BINARY_DIR "/app/next/glowmere-app"})) {
      return false;
    }
    if (fillerBytes > 0) {
      std::ifstream random("/dev/urandom", std::ios::binary);
      std::ofstream filler(nextTree() / "filler.bin", std::ios::binary);
      std::vector<char> block(1 << 20);
      for (std::size_t left = fillerBytes; left > 0 && random && filler;) {
        const std::size_t count = std::min(left, block.size());
        random.read(block.data(), static_cast<std::streamsize>(count));
        filler.write(block.data(), static_cast<std::streamsize>(count));
        left -= count;
      }
      filler.close();
      if (!random || !filler || ::chmod((nextTree() / "filler.bin").c_str(), 0644) != 0) {
        return false;
      }
    }
    std::vector<std::string> arguments{
        "release", nextTree().string(), GLOWMERE_NEXT_APP_VERSION, GLOWMERE_NEXT_APP_BUILD_NUMBER, indexKey,
        baseUrl_,  folder.string()};
    if (!descriptorKey.empty()) {
      arguments.push_back(descriptorKey);
    }
    return testing::RunProgram(GLOWMERE_BINARY_DIR "/tools/glowmere-release", std::move(arguments)) == 0;
  }
  // The published release's folder.
  std::filesystem::path releaseFolder() const { return root() / "release"; }
  // The address of the published index.
  std::string indexUrl() const { return baseUrl_ + "/app-archive.json"; }

  // Runs the installed helper as root with `arguments` and returns how it ended.
  std::optional<ProcessEnd> runHelper(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), (target() / "hoistwarden").string());
    Program program(reaper_, {std::move(arguments), std::nullopt, {}, false});
    return program.awaitEnd();
  }

  // Starts the installed application as the user with "--ui-script" and the script `actions`, and
  // with "--release-index" and the published index once a release is published; `environment` is
  // added to the user's (the helper the application starts inherits it). With `holdInput` its standard
  // input stays open (for "await-input") until the test closes it.
  ProgramStart appStart(const std::string& actions,
                        const std::vector<std::pair<std::string, std::string>>& environment = {},
                        bool holdInput = false) const {
    const std::filesystem::path script = user_.home() / "ui-script.txt";
    testing::WriteText(script, actions);
    ::chown(script.c_str(), user_.uid(), user_.gid());
    std::vector<std::string> arguments{(target() / "glowmere-app").string(), "--ui-script", script.string()};
    if (!baseUrl_.empty()) {
      arguments.insert(arguments.end(), {"--release-index", indexUrl()});
    }
    std::vector<std::pair<std::string, std::string>> variables{
        {"HOME", user_.home().string()}, {"XDG_RUNTIME_DIR", user_.runtimeDirectory().string()}};
    variables.insert(variables.end(), environment.begin(), environment.end());
    return {std::move(arguments), std::make_pair(user_.uid(), user_.gid()), std::move(variables), true,
            holdInput};
  }

  // Runs the recovery tasks of the road's trigger: "boot" as root (protected), "logon" as the user
  // (portable).
  std::optional<ProcessEnd> runRecoveryTasks() {
    if (road_ == Road::protectedInstall) {
      Program run(reaper_, {{VERNA_LIFT_TASKS_PROGRAM, "boot"}, std::nullopt, {}, false});
      return run.awaitEnd();
    }
    Program run(reaper_,
                {{user_.reachableCopy(VERNA_LIFT_TASKS_PROGRAM).string(), "logon"},
                 std::make_pair(user_.uid(), user_.gid()),
                 {{"HOME", user_.home().string()}, {"XDG_RUNTIME_DIR", user_.runtimeDirectory().string()}},
                 false});
    return run.awaitEnd();
  }

  // Waits until nothing of the update but the application runs any more: no descendant of the test
  // process but the release server and the processes executing the installed application. The test
  // process is the child subreaper of everything it starts (ChildReaper), so the detached processes stay
  // its descendants too: the boot runner's supervisor (root's, forked from the build's task runner) and
  // the recovery helper it starts, the recovery hosts. A process counts whatever program it runs, and a
  // fork of the application counts until it executed a program of its own (the helper it is about to
  // start). Two readings of /proc in a row must find none: a process started while /proc is read may
  // lie below where the reading has come (process ids wrap), never through two.
  bool awaitHelpersEnded() {
    int quietReadings = 0;
    if (WaitFor(
            [&] {
              reaper_.reap();
              quietReadings = helperProcesses().empty() ? quietReadings + 1 : 0;
              return quietReadings == 2;
            },
            Clock::now() + kScenarioDeadline)) {
      return true;
    }
    ADD_FAILURE() << "still running:" << DescribeProcesses(helperProcesses());
    return false;
  }

  // The ids of the events the helpers logged, in order.
  std::vector<std::uint32_t> events() const {
    std::vector<std::uint32_t> ids;
    std::istringstream lines(testing::ReadText(eventLogPath()));
    for (std::string line; std::getline(lines, line);) {
      ids.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(0, line.find(' ')))));
    }
    return ids;
  }

  // A tree as relative path -> SHA-256 of the contents (folders as "/"), for comparing whole trees.
  static std::map<std::string, std::string> TreeOf(const std::filesystem::path& tree) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
      files[entry.path().lexically_relative(tree).string()] =
          entry.is_directory()
              ? "/"
              : core::Sha256Hex<std::runtime_error>(testing::ReadText(entry.path()),
                                                    core::Sha256FailureMessages::Uniform("sha256"));
    }
    return files;
  }
  // The tree of the published next release, as scripts/package laid it out.
  std::filesystem::path nextTree() const { return root() / "tree-next"; }

  // The processes of the installed application's program that the helper started (with
  // VERNA_LIFT_RESTARTED in their environment).
  std::vector<pid_t> restartedApps() const {
    return processesWhere([&](const std::filesystem::path& process, const std::filesystem::path& program) {
      return program == target() / "glowmere-app" &&
             testing::ReadProcessFile(process / "environ")
                     .find(std::string("VERNA_LIFT_RESTARTED=1") + '\0') != std::string::npos;
    });
  }

 private:
  // The live descendants of the test process but the release server and the application's processes.
  std::vector<Descendant> helperProcesses() const {
    std::vector<Descendant> found = LiveDescendants();
    std::erase_if(found, [&](const Descendant& process) {
      return (server_ && process.pid == server_->pid()) ||
             (process.program == target() / "glowmere-app" && !process.status.forkedNotExecuted());
    });
    return found;
  }

  // The live processes for which `matches` holds, given their folder below /proc and their program
  // (empty when it cannot be read).
  static std::vector<pid_t> processesWhere(
      const std::function<bool(const std::filesystem::path&, const std::filesystem::path&)>& matches) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      std::error_code error;
      if (matches(entry.path(), std::filesystem::read_symlink(entry.path() / "exe", error))) {
        found.push_back(static_cast<pid_t>(std::stoi(name)));
      }
    }
    return found;
  }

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
                                       kTrustedReleaseKey,
                                       "--test-roots",
                                       "--test-release"};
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

// The lines a program wrote until `last`, a failed action, the end of its output or the deadline.
inline std::vector<std::string> ReadLinesUntil(Program& program, const std::string& last,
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
inline bool Terminate(ChildReaper& reaper, pid_t pid) {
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

}  // namespace hoistwarden::e2e
