#pragma once

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "process_file.h"
#include "scenario_processes.h"

namespace hoistwarden::e2e {

// A control group of its own in the cgroup2 hierarchy, below this process's, as a service manager gives
// the command of a unit (or of an autostart entry it runs as a unit): whatever that command starts,
// detached and double-forked processes included, stays in it, and killing the group (cgroup.kill)
// reaches them all.
class UnitControlGroup {
 public:
  // Makes the group; made() is false, and why() says why, where no writable cgroup2 hierarchy with
  // cgroup.kill is mounted.
  UnitControlGroup() {
    const std::optional<std::filesystem::path> own = OwnGroup();
    if (!own) {
      why_ = "no cgroup2 hierarchy is mounted";
      return;
    }
    const std::filesystem::path group = *own / ("verna-lift-unit-" + std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::create_directory(group, error);
    if (error || !std::filesystem::exists(group / "cgroup.kill")) {
      why_ = "no control group with cgroup.kill can be made below " + own->string();
      std::filesystem::remove(group, error);
      return;
    }
    own_ = *own;
    group_ = group;
  }
  UnitControlGroup(const UnitControlGroup&) = delete;
  UnitControlGroup& operator=(const UnitControlGroup&) = delete;
  ~UnitControlGroup() {
    if (!group_.empty()) {
      std::error_code error;
      std::filesystem::remove(group_, error);
    }
  }

  bool made() const { return !group_.empty(); }
  const std::string& why() const { return why_; }

  // Starts `start` in the group as the service manager starts a unit's command: this process joins the
  // group for the fork alone, so only the command is in it. Nothing when the group cannot be joined.
  std::unique_ptr<Program> start(ChildReaper& reaper, const ProgramStart& start) {
    if (!Join(group_)) {
      return nullptr;
    }
    auto program = std::make_unique<Program>(reaper, start);
    if (!Join(own_)) {
      return nullptr;
    }
    return program;
  }

  // Sends `signal` to every process of the group.
  void signalEach(int signal) const {
    std::istringstream processes(testing::ReadProcessFile(group_ / "cgroup.procs"));
    for (pid_t pid = 0; processes >> pid;) {
      ::kill(pid, signal);
    }
  }

  // Kills every process of the group, as the service manager does once the command exited, and waits
  // until the group is empty, its processes, adopted by `reaper`, reaped. False when it stays populated.
  bool kill(ChildReaper& reaper) {
    if (!Write(group_ / "cgroup.kill", "1")) {
      return false;
    }
    const bool emptied = WaitFor(
        [&] {
          reaper.reap();
          return testing::ReadProcessFile(group_ / "cgroup.events").find("populated 0") != std::string::npos;
        },
        Clock::now() + kScenarioDeadline);
    reaper.reap();
    return emptied;
  }

  // Runs `start` in the group as the service manager runs a unit's command: once the command exits, the
  // group is killed. How the command ended.
  std::optional<ProcessEnd> run(ChildReaper& reaper, const ProgramStart& start) {
    const std::unique_ptr<Program> program = this->start(reaper, start);
    if (!program) {
      return std::nullopt;
    }
    const std::optional<ProcessEnd> end = program->awaitEnd();
    return kill(reaper) ? end : std::nullopt;
  }

 private:
  // This process's group in the first cgroup2 hierarchy that /proc/self/mountinfo lists.
  static std::optional<std::filesystem::path> OwnGroup() {
    std::istringstream mounts(testing::ReadProcessFile("/proc/self/mountinfo"));
    for (std::string line; std::getline(mounts, line);) {
      std::istringstream fields(line);
      std::string id, parent, device, root, point;
      fields >> id >> parent >> device >> root >> point;
      const std::size_t separator = line.find(" - ");
      if (separator == std::string::npos || line.compare(separator + 3, 8, "cgroup2 ") != 0) {
        continue;
      }
      std::istringstream memberships(testing::ReadProcessFile("/proc/self/cgroup"));
      for (std::string membership; std::getline(memberships, membership);) {
        if (!membership.starts_with("0::")) {
          continue;
        }
        std::string path = membership.substr(3);
        if (root != "/" && path.starts_with(root)) {
          path.erase(0, root.size());
        }
        return std::filesystem::path(point) / std::filesystem::path(path).relative_path();
      }
    }
    return std::nullopt;
  }

  static bool Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text << std::flush;
    return static_cast<bool>(out);
  }

  static bool Join(const std::filesystem::path& group) {
    return Write(group / "cgroup.procs", std::to_string(::getpid()));
  }

  std::filesystem::path own_;
  std::filesystem::path group_;
  std::string why_;
};

}  // namespace hoistwarden::e2e
