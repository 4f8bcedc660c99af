#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

  // Runs `start` in the group as the service manager runs a unit's command: this process joins the group
  // for the fork alone, so only the command is in it; once the command exits, the group is killed, and
  // its processes, adopted by `reaper`, are reaped. How the command ended.
  std::optional<ProcessEnd> run(ChildReaper& reaper, const ProgramStart& start) {
    if (!Join(group_)) {
      return std::nullopt;
    }
    Program program(reaper, start);
    const bool back = Join(own_);
    const std::optional<ProcessEnd> end = program.awaitEnd();
    if (!back || !Write(group_ / "cgroup.kill", "1")) {
      return std::nullopt;
    }
    const bool emptied = WaitFor(
        [&] {
          reaper.reap();
          return testing::ReadProcessFile(group_ / "cgroup.events").find("populated 0") != std::string::npos;
        },
        Clock::now() + kScenarioDeadline);
    reaper.reap();
    return emptied ? end : std::nullopt;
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
