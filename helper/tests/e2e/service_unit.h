#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scenario_processes.h"
#include "unit_control_group.h"

namespace hoistwarden::e2e {

// What a service unit file says about its command's start and stop, with the service manager's
// defaults where it says nothing.
struct ServiceUnitFile {
  // When the start ends: "oneshot" once the command exited, "exec" once it runs its program, "simple"
  // once it is forked.
  std::string type = "simple";
  // Whom a stop's SIGTERM reaches: the command alone ("mixed", "process") or every process of its
  // group ("control-group"); once the command ended, the rest of the group is killed.
  std::string killMode = "control-group";
  // How long a stop waits before it kills the whole group.
  std::string timeoutStopSec = "90s";
  std::vector<std::string> execStart;
};

inline ServiceUnitFile ReadServiceUnitFile(const std::filesystem::path& file) {
  ServiceUnitFile unit;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (line.starts_with('#') || equals == std::string::npos) {
      continue;
    }
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "Type") {
      unit.type = value;
    } else if (key == "KillMode") {
      unit.killMode = value;
    } else if (key == "TimeoutStopSec") {
      unit.timeoutStopSec = value;
    } else if (key == "ExecStart") {
      std::istringstream words(value);
      unit.execStart.clear();
      for (std::string word; words >> word;) {
        unit.execStart.push_back(word);
      }
    }
  }
  return unit;
}

// The system unit the package ships for the boot.
inline ServiceUnitFile ReadBootUnitFile() {
  return ReadServiceUnitFile(VERNA_LIFT_PACKAGING_DIR "/verna-lift-recovery.service");
}

// The command line the shipped system unit runs at boot, its program installed at its place below the
// test root: the build's task runner.
inline std::vector<std::string> BootUnitCommandLine(const std::filesystem::path& root) {
  std::vector<std::string> commandLine = ReadBootUnitFile().execStart;
  if (commandLine.empty() || commandLine[0].front() != '/') {
    ADD_FAILURE() << "no absolute ExecStart in the system unit";
    return {};
  }
  const std::filesystem::path program = root / std::filesystem::path(commandLine[0]).relative_path();
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(VERNA_LIFT_TASKS_PROGRAM, program,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(program, std::filesystem::perms(0755));
  commandLine[0] = program.string();
  return commandLine;
}

// The command of a unit run in its control group as the service manager starts and stops it.
class ServiceUnitRun {
 public:
  ServiceUnitRun(UnitControlGroup& group, ChildReaper& reaper, const ServiceUnitFile& unit,
                 const ProgramStart& start)
      : group_(group), reaper_(reaper), unit_(unit), command_(group.start(reaper, start)) {}

  bool running() const { return command_ != nullptr; }

  // Waits until the unit's start ends, as its type says; false when it did not by the deadline.
  bool awaitStarted(Clock::time_point deadline) {
    if (unit_.type == "oneshot") {
      return command_->awaitEnd(deadline).has_value();
    }
    if (unit_.type == "exec") {
      return WaitFor(
          [&] {
            const std::optional<ProcessStatus> status = ReadProcessStatus(command_->pid());
            return status && !status->forkedNotExecuted();
          },
          deadline);
    }
    return true;
  }

  // A stop's SIGTERM, to whom the kill mode sends it.
  void stop() const {
    if (unit_.killMode == "control-group") {
      group_.signalEach(SIGTERM);
    } else {
      ::kill(command_->pid(), SIGTERM);
    }
  }

  // How the command ended, once it did and the rest of its group was killed.
  std::optional<ProcessEnd> awaitEnd() {
    const std::optional<ProcessEnd> end = command_->awaitEnd();
    return group_.kill(reaper_) ? end : std::nullopt;
  }

 private:
  UnitControlGroup& group_;
  ChildReaper& reaper_;
  ServiceUnitFile unit_;
  std::unique_ptr<Program> command_;
};

}  // namespace hoistwarden::e2e
